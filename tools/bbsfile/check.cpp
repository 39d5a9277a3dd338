// bbsfile check: a board as `quillet V` started from a directory would see
// it, step by step, then the warnings (one line each, with what to do) and
// the verdict: 0 when the pass would run to its end, 1 with warnings only,
// 2 when it would fail; 3 (from main) when the check itself cannot run.

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "args.h"
#include "check.h"
#include "commands.h"
#include "file_io.h"
#include "host/host_dirs.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "log/log.h"
#include "platform/failure.h"
#include "platform/screen_console.h"
#include "program_path.h"
#include "rights.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "text.h"
#include "tool_error.h"
#include "validate/level_lookup.h"
#include "validate/log_path.h"
#include "validate/marker.h"
#include "validate/pass_lock.h"
#include "validate/template_search.h"

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

struct Listing {
  std::ostream& out;
  std::vector<std::string> warnings;
  void Head(const std::string& title) { out << "\n" << title << "\n"; }
  void Line(const std::string& label, const std::string& text) {
    out << "  " << label;
    if (label.size() < 14) out << std::string(14 - label.size(), ' ');
    out << " " << text << "\n";
  }
  void Warn(const std::string& text) { warnings.push_back(text); }
  // A warning about what makes the pass fail at `step` (none for one that
  // fails whichever step meets it first).
  void WarnFailure(std::optional<RunStep> step, const std::string& text) {
    failures.push_back({warnings.size(), step});
    Warn(text);
  }
  // The warning that explains a failure at `step`, or nullptr.
  const std::string* Explaining(RunStep step) const {
    const std::string* any = nullptr;
    for (const auto& [index, at] : failures) {
      if (at == step) return &warnings[index];
      if (!at && any == nullptr) any = &warnings[index];
    }
    return any;
  }
  std::vector<std::pair<size_t, std::optional<RunStep>>> failures;
};

// "C:\PB\CONFIG.PRO -> /srv/bbs/c/PB/CONFIG.PRO": the path and the native
// path it resolves to, in the spelling found on the disk.
std::string Arrow(const std::string& workDir, const DriveMap& drives, const std::string& dos) {
  Resolved r = ResolveDos(workDir, drives, dos, false);
  std::string text = Shown(dos);
  std::string native = fs::path(r.native).lexically_normal().string();
  if (!native.empty() && native != dos) text += " -> " + Shown(native);
  return text;
}

// The path as Arrow shows it, and whether it is there.
std::string Where(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                  Code* code = nullptr) {
  Resolved r = ResolveDos(workDir, drives, dos, false);
  if (code != nullptr) *code = r.code;
  std::string text = Arrow(workDir, drives, dos);
  if (r.code == kPathNotFound) text += ": its directory is not there (3: Path not found)";
  if (r.code == kFileNotFound) text += ": not there";
  return text;
}

// The advice for a file the pass must write that lies on a file system
// mounted read-only: under systemd, ProtectSystem=strict makes every
// directory but the unit's ReadWritePaths= so.
std::string ReadOnlyAdvice(const std::string& nativeDir) {
  return "where a systemd unit runs the pass, name " + Shown(nativeDir) +
         " in ReadWritePaths= in a drop-in for the unit (systemctl edit), else mount it "
         "read-write";
}

// `name` in the directory `dos`, with the separator `dos` uses.
std::string InsideDos(const std::string& dos, const std::string& name) {
  char sep = dos.find('\\') == std::string::npos && dos.find('/') != std::string::npos ? '/' : '\\';
  if (!dos.empty() && (dos.back() == '/' || dos.back() == '\\')) return dos + name;
  return dos + sep + name;
}

// The directory of a native file path, for the advice.
std::string DirOf(const std::string& native) {
  std::string dir = fs::path(native).parent_path().string();
  return dir.empty() ? "." : dir;
}

bool HasLower(std::string_view s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// A LOGLEVEL text that is a way of writing 0, not a mistake that reads as 0.
bool WritesZero(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  if (i < v.size() && v[i] == '$') ++i;
  if (i == v.size()) return false;
  for (; i < v.size(); ++i) {
    if (v[i] != '0') return false;
  }
  return true;
}

bool IsLevelKey(const std::string& key) {
  if (key.empty() || key.size() > 5) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return std::to_string(std::stoul(key)) == key && std::stoul(key) <= 65535;
}

struct ValpathEntry {
  std::string key;
  std::string value;
  bool above = false;  // above the file's first section line
};

// What a scan of a settings file found besides its warnings.
struct IniScan {
  size_t keyLines = 0;
  bool byteOrderMark = false;
  bool sections = false;    // the file has a section line
  std::string lastSection;  // the section the reader is in at the file's end
  // The lines above the first section whose key is a level: the level
  // lookup reads them in the section its previous read ended in.
  std::vector<ValpathEntry> levelsAbove;
};

// The section a key of the program's settings belongs to ("" for none).
std::string SettingsSectionOf(const std::string& key) {
  if (key == "LOGLEVEL") return "GENERAL";
  if (key == "LOGPATH") return "PATHS";
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return "DRIVES";
  return "";
}

// Stands for "no section line read yet": no section line can give it.
constexpr const char* kNoSection = "\x01";

// The key lines of a settings file as the program's reader reads them, and
// the warnings about what it would pass over. `section` is the reader's
// section when it opens the file (it carries over from its previous read).
IniScan LintIni(Env& env, const std::string& path, const std::string& label, bool settings,
                bool lookups, const std::string& section, Listing& l,
                std::vector<ValpathEntry>* valpath) {
  IniScan scan;
  IniFile ini(env);
  ini.SetSection(kNoSection);
  try {
    IniOpen(ini, path);
  } catch (const RunEnd&) {
    return scan;
  }
  // The byte-order mark is read as if absent; the reader says it was there.
  scan.byteOrderMark = ini.byteOrderMark();
  // The settings keys in their sections, in the order given: the last counts.
  std::map<std::string, std::vector<std::string>> given;
  while (IniNext(ini)) {
    ++scan.keyLines;
    std::string sec = ini.section().str(), key = ini.key().str(), value = ini.value().str();
    const bool above = sec == kNoSection;
    if (above) sec = section;
    std::string where =
        label + (above ? " (above the first section) " : " [" + Shown(sec) + "] ") + Shown(key);
    if (key.find('\t') != std::string::npos || value.find('\t') != std::string::npos) {
      l.Warn(where + ": a tab, which is not a blank here: write blanks instead");
    } else if (size_t eq = key.find('='); eq != std::string::npos) {
      l.Warn(where + ": no blank before \"=\", so the key is read as " + Shown(key) +
             " and matches nothing: write " + Shown(key.substr(0, eq)) + " = " + Shown(value));
    }
    if (settings && above && !SettingsSectionOf(key).empty()) {
      l.Warn(label + ": " + Shown(key) + " = " + Shown(value) +
             " stands above the first section, so the settings reader passes it over: move it "
             "under [" +
             SettingsSectionOf(key) + "]");
    }
    if (settings && sec == "GENERAL" && key == "LOGLEVEL" && LogLevelNumber(value) == 0 &&
        !WritesZero(value)) {
      l.Warn(where + " = " + Shown(value) +
             " reads as 0 (errors only): write a whole number alone, such as LOGLEVEL = 4");
    }
    if (settings && !above && !SettingsSectionOf(key).empty() && SettingsSectionOf(key) == sec) {
      given["[" + sec + "] " + key].push_back(key + " = " + value);
    }
    if (lookups && above && IsLevelKey(key)) scan.levelsAbove.push_back({key, value, true});
    if (lookups && sec == "VALPATH") valpath->push_back({key, value, above});
  }
  std::string last = ini.section().str();
  scan.sections = last != kNoSection;
  scan.lastSection = scan.sections ? last : section;
  for (const auto& [what, lines] : given) {
    if (lines.size() < 2) continue;
    l.Warn(label + " " + Shown(what) + " is given " + std::to_string(lines.size()) +
           " times, and the settings reader takes the last, " + Shown(lines.back()) +
           ": delete the others");
  }
  return scan;
}

struct Context {
  ReadOnlyEnv& env;
  std::string workDir;
  Outcome f;
  Listing& l;
  ScreenConsole con;  // the level lookup's log lines go nowhere
  LogChannel log;
  HostDirs dirs;
  // The drives without a [DRIVES] entry, with what is on each.
  std::map<char, std::vector<std::string>> unmapped;
  bool boardRights = false;  // check runs with the rights it took from the board's account
  // Who the advice asks to be given a right.
  std::string Account() const { return boardRights ? "the board's account" : "this account"; }
  Context(ReadOnlyEnv& e, std::string w, Listing& li)
      : env(e), workDir(std::move(w)), l(li), log(e, con), dirs(e) {}
};

#ifndef _WIN32
// The drive letter of a DOS path, in upper case, or 0 for none. Windows
// has drive letters of its own: no [DRIVES] entry stands for them.
char DriveOf(const std::string& dos) {
  if (dos.size() < 2 || dos[1] != ':') return 0;
  return dos[0] >= 'a' && dos[0] <= 'z' ? static_cast<char>(dos[0] - 'a' + 'A') : dos[0];
}
#endif

// Whether `dos` lies on a drive the settings leave unusable: one without a
// [DRIVES] entry, or one mapped to a directory that is not there. That
// drive has its one warning, with the fix; a path on it gets none of its own.
bool OnBadDrive(Context& c, const std::string& dos) {
#ifndef _WIN32
  char d = DriveOf(dos);
  if (d == 0 || !c.f.settingsRead) return false;
  auto it = c.env.drives().find(d);
  if (it == c.env.drives().end()) return true;
  std::error_code ec;
  return !fs::is_directory(fs::path(c.workDir) / it->second, ec);
#else
  (void)c, (void)dos;
  return false;
#endif
}

// The warning for a user file, or the user-files directory, that the pass
// must write and this account may not: `what` names it, `ends` says how
// the pass ends. The fix fits the cause: a file system mounted read-only
// takes no change of rights.
std::string WriteRefused(Context& c, const std::string& what, const std::string& native,
                         bool directory, const std::string& ends) {
  if (WriteRefusal(native, false) == EROFS) {
    return what + " is on a file system mounted read-only, so " + ends + ": " +
           ReadOnlyAdvice(directory ? native : DirOf(native));
  }
  if (c.boardRights) {
    return "the board's account may not write to " + what + ", so " + ends +
           ": give the board's account write access to it (chown, chmod)";
  }
  return "the account may not write to " + what + ", so " + ends +
         ": run it as the board's account, or give this one write access";
}

// Notes that `what` (PROBOARD, LOGPATH, ...) is on a drive without a
// [DRIVES] entry; WarnUnmappedDrives warns once for each such drive.
void NoteDrive(Context& c, const std::string& what, const std::string& dos) {
#ifndef _WIN32
  // Without the settings no drive is known: that failure is warned about.
  char d = DriveOf(dos);
  if (c.f.settingsRead && d != 0 && !c.env.drives().count(d)) {
    c.unmapped[d].push_back(what + " " + Shown(dos));
  }
#else
  (void)c, (void)what, (void)dos;
#endif
}

void WarnUnmappedDrives(Context& c) {
  for (const auto& [d, uses] : c.unmapped) {
    std::string text;
    for (size_t i = 0; i < uses.size(); ++i) {
      if (i > 0) text += i + 1 == uses.size() ? " and " : ", ";
      text += uses[i];
    }
    std::string letter(1, d);
    c.l.WarnFailure(std::nullopt,
                    text + (uses.size() == 1 ? " is" : " are") + " on drive " + letter +
                        ": which [DRIVES] of the program's QUILLET.INI does not map (3: Path "
                        "not found): add " +
                        letter + " = /the/native/directory");
  }
}

void ShowProgram(Context& c, const std::string& program) {
  Listing& l = c.l;
  l.Head("1. The program and its settings (QUILLET.INI in the program's directory)");
  l.Line("started as", Shown(program) + " from " + Shown(c.workDir));
  std::string dir = ProgramDirOf(program);
  l.Line("directory", dir.empty() ? "(none: the current directory)" : Where(c.workDir, {}, dir));
  Code code = kOk;
  std::string ini = dir + "QUILLET.INI";
  l.Line("QUILLET.INI", Where(c.workDir, {}, ini, &code));
  if (code != kOk) {
    l.WarnFailure(
        RunStep::kProgramSettings,
        "no QUILLET.INI beside the program in " + Shown(dir.empty() ? "." : dir) +
            ": every run, even the usage text, ends with code 2 before the log opens; link the "
            "program into the board's directory beside QUILLET.INI and start it from there");
    return;
  }
  std::vector<ValpathEntry> unused;
  IniScan scan = LintIni(c.env, ini, "QUILLET.INI of the program", true, false, "", l, &unused);
  if (scan.byteOrderMark) {
    l.Line("first bytes", "a UTF-8 byte-order mark (EF BB BF), which is ignored");
  }
  l.Line("key lines", std::to_string(scan.keyLines) + " read");
  if (!c.f.settingsRead) return;
  l.Line("LOGLEVEL", std::to_string(c.f.logLevel));
  l.Line("LOGPATH", c.f.logPath.empty() ? "(none: no log file)" : Shown(c.f.logPath));
  if (c.env.drives().empty()) l.Line("[DRIVES]", "(none)");
  for (const auto& [letter, native] : c.env.drives()) {
    std::error_code ec;
    fs::path p = fs::path(c.workDir) / native;
    bool there = fs::is_directory(p, ec);
    const char* what = fs::exists(p, ec) ? "not a directory" : "not there";
    l.Line(std::string("[DRIVES] ") + letter,
           Shown(native) + (there ? "" : std::string(": ") + what));
    if (!there) {
      std::string d(1, letter);
      c.l.WarnFailure(std::nullopt,
                      "drive " + d + ": is mapped to " + Shown(native) + ", which is " + what +
                          ", so no path on " + d + ": is found (3: Path not found): correct " + d +
                          " = " + Shown(native) +
                          " in [DRIVES] of the program's QUILLET.INI to name the directory "
                          "that stands for " +
                          d + ":");
    }
  }
}

// CONFIG.PRO or TEMPLATE.PB there but refused: the pass opens them for
// reading and writing, as the board itself does.
void WarnBoardFileRefused(Context& c, const std::string& dos, const std::string& name, RunStep at,
                          const std::string& ends) {
  Resolved r = ResolveDos(c.workDir, c.env.drives(), dos, false);
  if (WriteRefusal(r.native, false) == 0) {
    c.l.WarnFailure(at, name +
                            " cannot be opened for reading and writing, as the pass opens it, "
                            "so " +
                            ends + ": give " + c.Account() + " read and write access to it");
    return;
  }
  c.l.WarnFailure(at, WriteRefused(c, name, r.native, false,
                                   ends + " (it opens " + name +
                                       " for reading and writing, as the board does)"));
}

void ShowTemplates(Context& c, const std::string& path) {
  RecordFile rf;
  if (RecOpen(c.env, rf, path, kTemplateRecordSize) != kOk) return;
  TemplateRecord t{};
  size_t n = 0;
  for (;;) {
    RecordRead r = RecRead(rf, t.data());
    if (r.code != kOk || r.status != ReadStatus::kRecord) break;
    if (++n <= 20) {
      c.l.Line("  template", PaddedGlyphs(tmpl::Name(t), 16) + " level " +
                                 std::to_string(tmpl::Level(t)) + ", " +
                                 std::to_string(tmpl::ExpireDays(t)) + " expire days");
    }
  }
  (void)RecClose(rf);
  c.l.Line("  templates", std::to_string(n) + (n > 20 ? " (the first 20 shown)" : ""));
}

void ShowSystem(Context& c) {
  Listing& l = c.l;
  l.Head("2. The system directory (PROBOARD): CONFIG.PRO and TEMPLATE.PB");
  std::string sys = c.dirs.SystemDir();
  const DriveMap& drives = c.env.drives();
  l.Line("PROBOARD",
         sys.empty() ? "(not set: the current directory)" : Where(c.workDir, drives, sys));
  NoteDrive(c, "PROBOARD", sys);
  Code code = kOk;
  l.Line("CONFIG.PRO", Where(c.workDir, drives, sys + "CONFIG.PRO", &code));
  if (code != kOk && OnBadDrive(c, sys)) {
    // The drive's own warning says it.
  } else if (code != kOk && sys.empty()) {
    l.WarnFailure(RunStep::kConfig,
                  "PROBOARD is not set and the current directory holds no CONFIG.PRO: set "
                  "PROBOARD to the board's system directory");
  } else if (code == kPathNotFound) {
    l.WarnFailure(RunStep::kConfig,
                  "the system directory " + Arrow(c.workDir, drives, sys) +
                      " that PROBOARD names is not there, so the pass ends with "
                      "code 3: set PROBOARD to the directory that holds CONFIG.PRO");
  } else if (code != kOk) {
    l.WarnFailure(RunStep::kConfig, "no CONFIG.PRO in the system directory " + Shown(sys) +
                                        " that PROBOARD names, so the pass ends with code " +
                                        std::to_string(code) +
                                        ": set PROBOARD to the directory that holds CONFIG.PRO");
  }
  RecordFile rf;
  ConfigRecord rec{};
  Code opened = code == kOk ? RecOpen(c.env, rf, sys + "CONFIG.PRO", kConfigRecordSize) : code;
  if (code == kOk && opened == kAccessDenied) {
    WarnBoardFileRefused(c, sys + "CONFIG.PRO", "CONFIG.PRO", RunStep::kConfig,
                         "the pass ends with code 5");
  }
  if (opened == kOk) {
    RecordRead r = RecRead(rf, rec.data());
    (void)RecClose(rf);
    if (r.code != kOk || r.status != ReadStatus::kRecord) {
      l.Line("user files", "CONFIG.PRO is shorter than 2000 bytes (100: Disk read error)");
      l.WarnFailure(RunStep::kConfig,
                    "CONFIG.PRO is shorter than its 2000 bytes, so the pass ends with code 100: "
                    "put the board's own CONFIG.PRO in the system directory");
    } else {
      std::string path = config::UserFilesPath(rec);
      l.Line("user files", Where(c.workDir, drives, path));
      NoteDrive(c, "the user-files path", path);
      if (path.size() == config::kUserFilesPathWidth) {
        l.WarnFailure(
            std::nullopt,
            "the user-files path of CONFIG.PRO fills its " +
                std::to_string(config::kUserFilesPathWidth) +
                "-byte field with no end, so it may be cut: use a shorter path or a [DRIVES] "
                "letter");
      }
    }
  }
  bool configThere = code == kOk;
  l.Line("TEMPLATE.PB", Where(c.workDir, drives, sys + "TEMPLATE.PB", &code));
  RecordFile tf;
  // Beside a refused CONFIG.PRO, for the same cause: the pass ends there.
  if (code == kOk && opened != kAccessDenied &&
      RecOpen(c.env, tf, sys + "TEMPLATE.PB", kTemplateRecordSize) == kAccessDenied) {
    WarnBoardFileRefused(c, sys + "TEMPLATE.PB", "TEMPLATE.PB", RunStep::kValidating,
                         "the pass ends with code 5 at the first waiting user with a VALPATH "
                         "entry");
  }
  (void)RecClose(tf);
  if (code != kOk && configThere) {
    l.WarnFailure(
        RunStep::kValidating,
        "no TEMPLATE.PB in the system directory: the pass ends with code " + std::to_string(code) +
            " at the first waiting user with a VALPATH entry, and the report names QUILLET.INI: "
            "put TEMPLATE.PB beside CONFIG.PRO");
  }
  ShowTemplates(c, sys + "TEMPLATE.PB");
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

void ShowLookups(Context& c) {
  Listing& l = c.l;
  l.Head("3. The level lookup (QUILLET.INI in the current directory)");
  Code code = kOk;
  l.Line("QUILLET.INI", Where(c.workDir, c.env.drives(), "QUILLET.INI", &code));
  if (code != kOk) {
    std::string text = "no QUILLET.INI in " + Shown(c.workDir) +
                       ", the current directory, where each waiting user's level is looked up "
                       "(code 2 at the first one)";
    std::string programDir = ProgramDirOf(c.env.ProgramPath());
    Resolved programIni = ResolveDos(c.workDir, {}, programDir + "QUILLET.INI", false);
    if (c.f.settingsRead && programIni.code == kOk) {
      // The settings beside the program are read at start only.
      std::string there = fs::path(programIni.native).parent_path().string();
      text += "; the one in " + Shown(there) + ", beside the program, is read only at start: ";
      if (!c.dirs.SystemDir().empty()) text += "start the pass from " + Shown(there) + ", or ";
      text += "link it into " + Shown(c.workDir) + " (ln -s " + Shown(programIni.native) + " " +
              Shown(InDir(c.workDir, "QUILLET.INI")) + ")";
    } else {
      text += ": put the board's QUILLET.INI there";
    }
    l.WarnFailure(RunStep::kValidating, text);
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
      name = NewLevel(c.log, ini, e.key);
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
    } catch (const RunEnd& end) {
      state = "TEMPLATE.PB cannot be read (" + CodeText(end.code) + ")";
    }
    l.Line("[VALPATH] " + key, Glyphs(name) + ": " + state);
  }
}

// Whether the one other name of a user file is the pass's own second name
// of it (a pass that was putting its new file in place left it): the next
// pass makes it the backup or removes it.
bool OwnSecondName(Context& c, const std::string& dir, const std::string& name,
                   const EntryInfo& e) {
  for (const UserFileNames* n : {&kUsersFile, &kExtFile}) {
    if (name != n->live && name != n->backup) continue;
    EntryInfo keep;
    return e.links == 2 && c.env.Inspect(dir + std::string(n->keep), &keep) == kOk && keep.exists &&
           keep.id == e.id;
  }
  return false;
}

void ShowUserFile(Context& c, const std::string& dir, const std::string& name) {
  std::vector<std::string> spellings;
  (void)c.env.Spellings(dir + name, &spellings);
  std::unique_ptr<File> f;
  Code code = c.env.Open(dir + name, OpenMode::kReadOnly, &f);
  std::string text = Where(c.workDir, c.env.drives(), dir + name);
  if (code == kOk) {
    uint64_t size = 0;
    FileAccess a;
    (void)f->Size(&size);
    (void)f->GetAccess(&a);
    (void)f->Close();
    size_t rec = name.rfind("USERSPB", 0) == 0 ? kExtUserRecordSize : kUserRecordSize;
    if (name != kMarkerName) {
      text += ": " + std::to_string(size / rec) + " records";
      if (size % rec) text += " and a part record of " + std::to_string(size % rec) + " bytes";
    }
    if (a.known) text += Format(", mode %04o, owner %u:%u", a.mode & 07777, a.owner, a.group);
  } else if (code != kFileNotFound && code != kPathNotFound) {
    text += " (" + CodeText(code) + ")";
  }
  c.l.Line(name, text);
  EntryInfo e;
  if (name != kMarkerName && c.env.Inspect(dir + name, &e) == kOk && e.exists) {
    if (e.link) {
      c.l.WarnFailure(RunStep::kLinks, name +
                                           " is a symbolic link, so the pass ends with code 5 "
                                           "before it changes anything: put the file itself in "
                                           "its place");
    } else if (e.regular && e.links > 1 && !OwnSecondName(c, dir, name, e)) {
      c.l.Warn(name + " has " + std::to_string(e.links - 1) + " other name" +
               (e.links == 2 ? "" : "s") + " (a hard link): " +
               (name.find(".BAK") != std::string::npos
                    ? "the pass replaces this backup, and the other name keeps it"
                    : "the pass writes a new " + name +
                          ", and the other name keeps the records of before the pass"));
    }
    if (e.regular && !e.writable) {
      Resolved r = ResolveDos(c.workDir, c.env.drives(), dir + name, false);
      c.l.WarnFailure(RunStep::kUserFiles,
                      WriteRefused(c, name, r.native, false, "the pass ends with code 5"));
    }
  }
  if (spellings.size() > 1) {
    std::vector<std::string> shown;
    for (const std::string& s : spellings) shown.push_back(Shown(s));
    c.l.WarnFailure(RunStep::kSpellings, SpellingsMessageFor(name, shown));
  }
}

// Why the records of the user files could not be read: a file that is in
// neither of its names, or one the pass may not open for writing.
void WarnUserFiles(Context& c) {
  const std::string& dir = c.f.userDir;
  std::string where = Arrow(c.workDir, c.env.drives(), dir);
  struct Pair {
    const std::string& source;
    const char* live;
    std::string_view backup;
  };
  for (const Pair& p : {Pair{c.f.usersSource, "USERS.BBS", kUsersBackupName},
                        Pair{c.f.extSource, "USERSPB.BBS", kExtBackupName}}) {
    if (p.source.empty()) continue;  // the pass ends before it opens them
    std::unique_ptr<File> f;
    Code code = c.env.Open(dir + p.source, OpenMode::kReadWrite, &f);
    if (code == kOk) {
      (void)f->Close();
      if (p.source != p.live && !c.f.marker) {
        c.l.Warn(std::string(p.live) + " is not there: the pass would rebuild it from the old " +
                 std::string(p.backup) + "; put the board's " + p.live +
                 " back first if that backup is not what you want");
      }
    } else if (code == kFileNotFound) {
      c.l.WarnFailure(RunStep::kUserFiles,
                      "neither " + std::string(p.live) + " nor " + std::string(p.backup) +
                          " is in the user-files directory " + where +
                          ", so the pass ends with code 2: make CONFIG.PRO's user-files path "
                          "(and the [DRIVES] entry of its drive) name the directory that holds "
                          "the board's user files");
    } else {
      c.l.WarnFailure(RunStep::kUserFiles,
                      p.source + " cannot be opened for reading and writing (" + CodeText(code) +
                          "), so the pass ends with code " + std::to_string(code) +
                          ": give the account that runs the pass write access to it");
    }
  }
}

// The extended file's bytes past the last whole user: the pass keeps them
// unchanged, but they often mean a user file cut short.
void WarnExtPastUsers(Context& c) {
  const Outcome& f = c.f;
  uint64_t end = f.usersBytes / kUserRecordSize * kExtUserRecordSize;
  if (f.extSource.empty() || f.extBytes <= end) return;
  uint64_t past = f.extBytes - end;
  uint64_t whole = past / kExtUserRecordSize;
  std::string what = std::to_string(whole) + (whole == 1 ? " record" : " records");
  if (past % kExtUserRecordSize) {
    what += " and a part record of " + std::to_string(past % kExtUserRecordSize) + " bytes";
  }
  c.l.Warn(f.extSource + " holds " + std::to_string(past) + " bytes (" + what +
           ") past the last user of " + f.usersSource +
           ": the pass keeps them unchanged at the end of the new USERSPB.BBS; if " +
           f.usersSource + " was cut short, put a whole copy back before the pass");
}

// A file the pass opens that this account may not: it is the pass's account
// that counts, so the file must belong to the board as USERS.BBS does.
bool MayOpen(Env& env, const std::string& path, Code* code) {
  std::unique_ptr<File> f;
  *code = env.Open(path, OpenMode::kReadWrite, &f);
  if (*code == kOk) (void)f->Close();
  return *code != kAccessDenied;
}

void ShowUsers(Context& c) {
  Listing& l = c.l;
  l.Head("4. The user files");
  if (c.f.userDir.empty()) {
    l.Line("(not reached)", "the user-files directory is not known");
    return;
  }
  Resolved userDir = ResolveDos(c.workDir, c.env.drives(), c.f.userDir, false);
  if (userDir.code != kOk) {
    std::string where = Arrow(c.workDir, c.env.drives(), c.f.userDir);
    l.Line("directory", where + ": not there (3: Path not found)");
    if (!OnBadDrive(c, c.f.userDir)) {
      l.WarnFailure(std::nullopt,
                    "the user-files directory " + where +
                        " that CONFIG.PRO names is not there, so the pass ends with code 3: "
                        "make CONFIG.PRO's user-files path (and the [DRIVES] entry of its "
                        "drive) name the directory that holds USERS.BBS");
    }
    l.Line("waiting users", "0 (up to the failure)");
    return;
  }
  for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
    ShowUserFile(c, c.f.userDir, name);
  }
  Code code = kOk;
  if (!MayOpen(c.env, c.f.userDir + std::string(kMarkerName), &code)) {
    Resolved marker =
        ResolveDos(c.workDir, c.env.drives(), c.f.userDir + std::string(kMarkerName), false);
    const std::string ends = "quillet V ends with code 5 before it can recover the board";
    if (WriteRefusal(marker.native, false) == EROFS) {
      l.WarnFailure(RunStep::kMarker, WriteRefused(c, "QUILLET.RUN", marker.native, false, ends));
    } else {
      l.WarnFailure(RunStep::kMarker, "QUILLET.RUN cannot be opened by " + c.Account() + " (" +
                                          CodeText(code) + "), so " + ends +
                                          ": give it the owner and mode of USERS.BBS (chown, "
                                          "chmod)");
    }
  }
  WarnExtPastUsers(c);
  EntryInfo dir, lock;
  if (c.env.Inspect(c.f.userDir + ".", &dir) == kOk && dir.directory && !dir.writable) {
    l.WarnFailure(RunStep::kCreate,
                  WriteRefused(c, "the user-files directory " + Shown(c.f.userDir), userDir.native,
                               true, "the pass ends with code 5 at its first new file"));
  }
  if (c.env.Inspect(c.f.userDir + std::string(kLockName), &lock) == kOk && lock.exists &&
      (lock.link || !lock.regular)) {
    l.WarnFailure(
        RunStep::kLock,
        std::string(kLockName) + " is " + (lock.link ? "a symbolic link" : "not a plain file") +
            ", which no pass may lock, so the pass ends with code 5: delete it while no pass "
            "runs");
  }
  // What an unfinished pass left is the next pass's to clear: no warning.
  if (c.f.marker) {
    l.Line("unfinished pass",
           "QUILLET.RUN is there: the next quillet V finishes or clears that pass first");
  }
  for (const UserFileNames* n : {&kUsersFile, &kExtFile}) {
    for (std::string_view own : {n->fresh, n->keep}) {
      EntryInfo e;
      if (c.env.Inspect(c.f.userDir + std::string(own), &e) == kOk && e.exists) {
        l.Line("left over",
               std::string(own) + (c.f.committed ? ", a file of a pass that was putting its new "
                                                   "files in place: the next quillet V finishes "
                                                   "that pass"
                                                 : ", a file of an unfinished pass: the next "
                                                   "quillet V removes it"));
      }
    }
  }
  // The pass's own line tells a held lock from a lock file no pass may use.
  if (c.f.code == kAccessDenied && c.f.report.step == RunStep::kLock &&
      c.f.report.lineBefore == kLockedLine) {
    l.WarnFailure(RunStep::kLock,
                  "another pass is running on this user base (it holds QUILLET.LCK), so this "
                  "one would end at once with code 5: let it end, then check again");
  }
  WarnUserFiles(c);
  l.Line("waiting users",
         std::to_string(c.f.waiting) + (c.f.code != 0 ? " (up to the failure)" : ""));
  for (const auto& [level, count] : c.f.waitingAt) {
    auto it = c.f.nameAt.find(level);
    std::string name = it == c.f.nameAt.end() ? "(not looked up)" : it->second;
    l.Line("  level " + std::to_string(level),
           std::to_string(count) + " -> " + (name.empty() ? "no VALPATH entry" : Glyphs(name)));
    if (it != c.f.nameAt.end() && name.empty()) {
      l.Warn(std::to_string(count) + " waiting user" + (count == 1 ? "" : "s") + " at level " +
             std::to_string(level) + ", which has no VALPATH entry: add " + std::to_string(level) +
             " = TEMPLATE to [VALPATH], or leave them waiting");
    }
  }
}

void ShowLog(Context& c) {
  Listing& l = c.l;
  l.Head("5. The log file (LOGPATH)");
  const std::string& path = c.f.logPath;
  if (path.empty()) {
    l.Line("log file", "(none)");
    return;
  }
  NoteDrive(c, "LOGPATH", path);
  const std::string shown = Shown(path);
  std::string board;
  if (BoardFileOfLog(c.dirs, path, &board) == kOk && !board.empty()) {
    l.Line("log file", shown + ": the board's " + board);
    l.WarnFailure(RunStep::kLogFile,
                  "LOGPATH " + shown + " is the board's " + board +
                      ", so every run ends with code 5 before the log is opened: give the log a "
                      "file of its own");
    return;
  }
  Resolved made = ResolveDos(c.workDir, c.env.drives(), path, true);
  Resolved there = ResolveDos(c.workDir, c.env.drives(), path, false);
  std::string text = shown;
  if (!made.native.empty() && made.native != path) text += " -> " + Shown(made.native);
  size_t warned = l.warnings.size();
  EntryInfo e;
  if (made.code != kOk) {
    text += ": its directory is not there";
    if (!OnBadDrive(c, path)) {
      l.WarnFailure(RunStep::kLogFile, "the directory of LOGPATH " + shown +
                                           " is not there, so every run ends with code 1: make the "
                                           "directory, or correct LOGPATH");
    }
  } else if (there.code != kOk) {
    // A new log: made by the pass in a directory this account must write.
    int refusal = WriteRefusal(made.native, true);
    std::string dir = DirOf(made.native);
    if (refusal == 0) {
      text += ": made by the first run";
    } else if (refusal == EROFS) {
      text += ": cannot be made (read-only file system)";
      l.WarnFailure(RunStep::kLogFile, "the log file " + shown +
                                           " would be made on a file system mounted read-only, so "
                                           "every run ends with code 1: " +
                                           ReadOnlyAdvice(dir));
    } else {
      text += ": cannot be made (" + ErrnoReason(refusal) + ")";
      l.WarnFailure(RunStep::kLogFile,
                    c.Account() + " may not make the log file " + shown + " in " + Shown(dir) +
                        " (" + ErrnoReason(refusal) +
                        "), so every run ends with code 1: make the file there beforehand with "
                        "the owner and mode of USERS.BBS (touch, chown, chmod), or let " +
                        c.Account() + " write to " + Shown(dir));
    }
  } else if (c.env.Inspect(path, &e) == kOk && e.exists && e.directory) {
    text += ": a directory";
    l.WarnFailure(RunStep::kLogFile, "LOGPATH " + shown +
                                         " is a directory, so every run ends with code 1: name a "
                                         "file in LOGPATH, such as " +
                                         Shown(InsideDos(path, "QUILLET.LOG")));
  } else if (e.exists && !e.regular) {
    text += ": not a file";
    l.WarnFailure(RunStep::kLogFile, "LOGPATH " + shown +
                                         " is not a plain file (a FIFO, a device or a socket), so "
                                         "every run ends with code 1: name a file of its own in "
                                         "LOGPATH");
  } else if (int refusal = WriteRefusal(there.native, false); refusal == EROFS) {
    text += ": there, on a read-only file system";
    l.WarnFailure(RunStep::kLogFile,
                  "the log file " + shown +
                      " is on a file system mounted read-only, so every run ends "
                      "with code 1: " +
                      ReadOnlyAdvice(DirOf(there.native)));
  } else if (refusal != 0) {
    text += ": there, not writable (" + ErrnoReason(refusal) + ")";
    l.WarnFailure(RunStep::kLogFile, "the log file " + shown + " cannot be opened by " +
                                         c.Account() + " (" + ErrnoReason(refusal) +
                                         "), so every run ends with code 1: give it the owner and "
                                         "mode of USERS.BBS (chown, chmod)");
  } else {
    text += ": there, appended to";
  }
  if (warned == l.warnings.size() && c.f.code != 0 && c.f.report.step == RunStep::kLogFile &&
      !OnBadDrive(c, path)) {
    l.WarnFailure(RunStep::kLogFile, "the log file " + shown +
                                         " cannot be opened for appending, so every run ends "
                                         "with code 1: give the account that runs the pass "
                                         "write access to it and its directory");
  }
  l.Line("log file", text);
}

}  // namespace

std::string SpellingsMessageFor(const std::string& name, const std::vector<std::string>& shown) {
  std::string text = name + " exists as ";
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) text += i + 1 == shown.size() ? " and " : ", ";
    text += shown[i];
  }
  return text +
         ", so the pass ends with code 5: keep the one that holds the board's users "
         "(compare them with bbsfile dump) and move the other away";
}

std::string StepText(RunStep step) {
  switch (step) {
    case RunStep::kStart:
      return "starting";
    case RunStep::kProgramSettings:
      return "reading QUILLET.INI in the program's directory";
    case RunStep::kLogFile:
      return "opening the log file";
    case RunStep::kConfig:
      return "reading CONFIG.PRO in the system directory";
    case RunStep::kLock:
      return "taking the lock of the user files";
    case RunStep::kSpellings:
      return "looking for two spellings of a user file";
    case RunStep::kLinks:
      return "looking for user files that are links";
    case RunStep::kMarker:
      return "reading the marker of an unfinished pass";
    case RunStep::kEarlierPass:
      return "finishing or clearing what an unfinished pass left";
    case RunStep::kCreate:
      return "making the new user files beside the live ones";
    case RunStep::kUserFiles:
      return "opening the user files";
    case RunStep::kValidating:
      return "validating the waiting users";
    case RunStep::kPutInPlace:
      return "putting the new user files in place";
    case RunStep::kClosing:
      return "closing the log";
  }
  return "";
}

int Check(const Invocation& in) {
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  const RightsChange rights = in.rights;
  ParsedArgs a = ParseArgs(args, {"--program"}, {});
  if (a.positional.size() > 1) throw ToolError("check wants at most one directory");
  std::string dir = a.positional.empty() ? "." : a.positional[0];
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw ToolError("no directory " + Shown(dir));
  std::string workDir = WorkDirOf(dir);
  std::string program = ProgramArg(a, workDir);
  // Only names have been looked at so far; what the board holds is read
  // with its account's rights, as the pass reads it.
#ifndef _WIN32
  const uid_t before = geteuid();
#endif
  TakeBoardAccountRights(rights, program, workDir, workDir);
  ReadOnlyEnv env(NewSystemEnv(program, workDir), program);
  std::string started = env.ProgramPath();
  if (started.find_first_of("/\\") == std::string::npos) {
    throw ToolError("no " + Shown(started) + " in " + Shown(workDir) +
                    " or in PATH: give the program with --program PATH");
  }

  Listing l{out, {}, {}};
  out << "How quillet V started from " << Shown(workDir) << " would see the board:\n";
  Context c(env, workDir, l);
#ifndef _WIN32
  c.boardRights = geteuid() != before;
#endif
  c.f = RunPassForCheck(env, workDir, started);
  ShowProgram(c, started);
  ShowSystem(c);
  ShowLookups(c);
  ShowUsers(c);
  ShowLog(c);
  WarnUnmappedDrives(c);

  out << "\nWarnings\n";
  if (l.warnings.empty()) out << "  (none)\n";
  for (const std::string& w : l.warnings) out << "  " << w << "\n";
  out << "\nVerdict\n";
  if (!env.refused().empty()) {
    // The check itself asked for a change: a fault of ours, never made.
    throw ToolError("check asked to " + Shown(env.refused().front()) + " (refused)");
  }
  if (c.f.code != 0) {
    const RunReport& r = c.f.report;
    out << "  quillet V would fail with code " << c.f.code << " while " << StepText(r.step);
    if (!r.lineBefore.empty()) {
      out << ", with its line\n    " << r.tag << " " << Shown(r.lineBefore)
          << "\n  and its report:\n";
    } else {
      out << "; its report:\n";
    }
    std::string text(ExitCodeText(c.f.code));
    out << "    " << r.tag << " Fatal Error: #" << text << "\n";
    out << "    " << r.tag << " Last LOG-message was: " << Shown(r.lastMsg) << "\n";
    if (const std::string* why = l.Explaining(r.step)) {
      out << "  why: " << *why << "\n";
    } else {
      out << "  why: check has no warning that explains this failure; the report above is all "
             "it can tell\n";
    }
    return 2;
  }
  out << "  quillet V would run a pass to its end (exit code 0): " << c.f.waiting << " waiting user"
      << (c.f.waiting == 1 ? "" : "s") << ", " << c.f.validated << " validated\n";
  if (!l.warnings.empty()) {
    out << "  " << l.warnings.size() << " warning" << (l.warnings.size() == 1 ? "" : "s")
        << " above\n";
    return 1;
  }
  return 0;
}

}  // namespace quillet::bbsfile
