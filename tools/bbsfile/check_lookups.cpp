// Section 3 of bbsfile check: the level lookup, which reads each waiting
// user's level in the current directory's QUILLET.INI, and the templates
// its [VALPATH] entries name.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "check_ini.h"
#include "check_listing.h"
#include "check_parts.h"
#include "file_io.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/failure.h"
#include "platform/fs_path.h"
#include "platform/screen_console.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "text.h"
#include "validate/level_lookup.h"
#include "validate/pass_step.h"
#include "validate/template_search.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

namespace {

bool HasLower(std::string_view s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// The level lines above the first section of the lookup's file: the reader
// reads them in the section its previous read ended in, the first lookup in
// the one the settings read ended in, a lookup after one that found its
// level in [VALPATH], one after a lookup that found nothing in the file's
// last section.
void WarnLevelsAbove(Context& c, const IniScan& scan, const std::vector<ValpathEntry>& entries) {
  const bool first = c.f.sectionAtLookup == "VALPATH";
  bool inSection = false;  // an entry under [VALPATH] itself, which a lookup can find
  for (const ValpathEntry& e : entries) inSection = inSection || !e.above;
  // Without a section line the section never changes.
  const bool always = first && (!scan.sections || scan.lastSection == "VALPATH");
  const bool never = !first && (!scan.sections || (scan.lastSection != "VALPATH" && !inSection));
  for (const ValpathEntry& a : scan.levelsAbove) {
    std::string text = "QUILLET.INI of the current directory: " + Shown(a.key) + " = " +
                       Glyphs(a.value) + " stands above the first section, ";
    if (always) {
      text +=
          "and the level lookup reads it as a [VALPATH] entry (the reader's section carries "
          "over from its previous read)";
      for (const ValpathEntry& e : entries) {
        if (!e.above && e.key == a.key) {
          text += ", before [VALPATH] " + Shown(e.key) + " = " + Glyphs(e.value) +
                  ", which it never reaches";
          break;
        }
      }
    } else if (never) {
      text +=
          "where the level lookup passes it over (it reads it in the section its previous "
          "read ended in, never [VALPATH] here)";
    } else {
      text +=
          "where the level lookup reads it in the section its previous read ended in, so "
          "whether it is a [VALPATH] entry depends on the user looked up before";
    }
    c.l.Warn(text + ": move it under [VALPATH], or delete it");
  }
}

// No QUILLET.INI where the pass is started: the first waiting user's lookup
// ends the pass; the one beside the program is read only at start.
void WarnNoLookupFile(Context& c) {
  Listing& l = c.l;
  std::string text = "no QUILLET.INI in " + Shown(c.workDir) +
                     ", the current directory, where each waiting user's level is looked up "
                     "(code 2 at the first one)";
  std::string programDir = ProgramDirOf(c.env.ProgramPath());
  Resolved programIni = ResolveDos(c.workDir, {}, programDir + "QUILLET.INI", false);
  if (c.f.settingsRead && programIni.code == kOk) {
    // The settings beside the program are read at start only.
    std::string there = NativeShape(PathText(FsPath(programIni.native).parent_path()));
    text += "; the one in " + Shown(there) + ", beside the program, is read only at start: ";
#ifdef _WIN32
    // A link needs rights most accounts lack; the "Start in" of a scheduled
    // task is where the pass is started.
    if (!c.dirs.SystemDir().empty()) {
      text += "start the pass from " + Shown(there) + " (\"Start in\" of its scheduled task), or ";
    }
    text += "copy it into " + Shown(c.workDir) + " (copy " + Shown(programIni.native) + " " +
            Shown(NativeIn(c.workDir, "QUILLET.INI")) + ")";
#else
    if (!c.dirs.SystemDir().empty()) text += "start the pass from " + Shown(there) + ", or ";
    text += "link it into " + Shown(c.workDir) + " (ln -s " + Shown(programIni.native) + " " +
            Shown(InDir(c.workDir, "QUILLET.INI")) + ")";
#endif
  } else {
    text += ": put the board's QUILLET.INI there";
  }
  l.WarnFailure(RunStep::kValidating, text);
}

// What TEMPLATE.PB holds for the template `name` that VALPATH gives level
// `key`, with the warning for a name no user can be validated with.
std::string TemplateState(Context& c, RecordFile& templates, const std::string& key,
                          const std::string& name) {
  Listing& l = c.l;
  std::string state;
  TemplateRecord t{};
  if (FindTemplate(c.dirs, templates, t, name)) {
    uint16_t days = tmpl::ExpireDays(t);
    state = days == 0 ? "found, but 0 expire days: nobody is validated with it"
                      : "found: level " + std::to_string(tmpl::Level(t)) + ", " +
                            std::to_string(days) + " days";
    if (days == 0) {
      l.Warn("[VALPATH] " + key + " = " + Glyphs(name) +
             ": the template has 0 expire days, so users stay waiting: give it a validity "
             "period in the board's template editor");
    }
  } else if (HasLower(name)) {
    state = "never found: the name is compared as written against upper-cased names";
    std::string upper = name;
    for (char& ch : upper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    l.Warn("[VALPATH] " + key + " = " + Glyphs(name) +
           " is in lower case and can never match a template: write " + Glyphs(upper));
  } else {
    state = "not in TEMPLATE.PB";
    l.Warn("[VALPATH] " + key + " = " + Glyphs(name) +
           ": TEMPLATE.PB has no such template (\"Template ... not found!\" for each user): "
           "correct the name or add the template");
  }
  return state;
}

}  // namespace

void ShowLookups(Context& c) {
  Listing& l = c.l;
  l.Head("3. The level lookup (QUILLET.INI in the current directory)");
  Code code = kOk;
  l.Line("QUILLET.INI", Where(c.workDir, c.env.drives(), "QUILLET.INI", &code));
  if (code != kOk) {
    WarnNoLookupFile(c);
    return;
  }
  std::vector<ValpathEntry> entries;
  bool same =
      ResolveDos(c.workDir, c.env.drives(), "QUILLET.INI", false).native ==
      ResolveDos(c.workDir, {}, ProgramDirOf(c.env.ProgramPath()) + "QUILLET.INI", false).native;
  // One file read twice gets its line warnings once.
  Listing quiet{l.out, {}, {}};
  IniScan scan = LintIni(c.env, "QUILLET.INI", "QUILLET.INI of the current directory", false, true,
                         c.f.sectionAtLookup, same ? quiet : l, &entries);
  if (scan.byteOrderMark && !same) {
    l.Line("first bytes", "a UTF-8 byte-order mark (EF BB BF), which is ignored");
  }
  WarnLevelsAbove(c, scan, entries);
  if (entries.empty()) l.Line("[VALPATH]", "(no entries: nobody is validated)");
  std::map<std::string, const ValpathEntry*> first;
  IniFile ini(c.env);
  ScreenConsole con;  // the level lookup's log lines go nowhere
  LogChannel log(c.env, con);
  RecordFile templates;
  for (const ValpathEntry& e : entries) {
    std::string key = Shown(e.key);
    auto [earlier, isFirst] = first.emplace(e.key, &e);
    if (!isFirst) {
      const ValpathEntry& won = *earlier->second;
      l.Line("[VALPATH] " + key,
             Shown(e.value) + " (passed over: an earlier entry for " + key + " wins)");
      // A line above the first section has its own warning, which says so.
      if (!won.above && IsLevelKey(e.key)) {
        l.Warn("[VALPATH] " + key + " is given twice, and the level lookup takes the first, " +
               key + " = " + Glyphs(won.value) + ", never " + key + " = " + Glyphs(e.value) +
               ": delete the one you do not mean");
      }
      continue;
    }
    if (!IsLevelKey(e.key)) {
      l.Line("[VALPATH] " + key, Shown(e.value) + " (matches no level)");
      // A line above the first section is warned about as such.
      if (!e.above && e.key.find_first_of("=\t") == std::string::npos) {
        l.Warn("[VALPATH] " + key +
               " can never match a level: write the level as the number alone (5, 10, 255)");
      }
      continue;
    }
    ini.SetSection(c.f.sectionAtLookup);
    std::string name;
    std::string state;
    try {
      name = NewLevel(log, ini, e.key);
      state = TemplateState(c, templates, key, name);
    } catch (const RunEnd& end) {
      state = "TEMPLATE.PB cannot be read (" + CodeText(end.code) + ")";
    }
    l.Line("[VALPATH] " + key, Glyphs(name) + ": " + state);
  }
}

// Whether the one other name of a user file is the pass's own second name

}  // namespace quillet::bbsfile
