// bbsfile check: a board as `quillet V` started from a directory would see
// it, step by step, then the warnings (one line each, with what to do) and
// the verdict: 0 when the pass would run to its end, 1 with warnings only,
// 2 when it would fail; 3 (from main) when the check itself cannot run.

#include <filesystem>
#include <set>
#include <string>

#include "bbsfile.h"
#include "check.h"
#include "host/host_dirs.h"
#include "host/record_file.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "log/log.h"
#include "platform/screen_console.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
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
  // A warning about what makes the pass fail at `step` (a step:: name; ""
  // for one that fails whichever step meets it first).
  void WarnFailure(const std::string& step, const std::string& text) {
    failures.push_back({warnings.size(), step});
    Warn(text);
  }
  // The warning that explains a failure at `step`, or nullptr.
  const std::string* Explaining(const std::string& step) const {
    const std::string* any = nullptr;
    for (const auto& [index, at] : failures) {
      if (at == step) return &warnings[index];
      if (at.empty() && any == nullptr) any = &warnings[index];
    }
    return any;
  }
  std::vector<std::pair<size_t, std::string>> failures;
};

// The path the program is started by, as the shell would hand it over.
std::string ProgramArg(const ParsedArgs& a, const std::string& dir) {
  auto it = a.values.find("--program");
  if (it != a.values.end()) {
    const std::string& p = it->second;
    if (p.find_first_of("/\\") == std::string::npos) return p;  // searched in PATH
    if (!fs::exists(p)) throw ToolError("no program at " + Shown(p));
    return fs::absolute(p).lexically_normal().string();
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(fs::path(dir) / kProgramFile, ec))) {
#ifdef _WIN32
    return (fs::path(dir) / kProgramFile).string();
#else
    return std::string("./") + kProgramFile;
#endif
  }
  return kProgramFile;
}

std::string ProgramDir(const std::string& programPath) {
  size_t cut = programPath.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
}

std::string CodeText(Code c) {
  std::string_view t = ExitCodeText(static_cast<uint16_t>(c));
  return t.empty() ? std::to_string(c) : std::string(t);
}

// "C:\PB\CONFIG.PRO -> /srv/bbs/c/PB/CONFIG.PRO" and whether it is there.
std::string Where(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                  Code* code = nullptr) {
  Resolved r = ResolveDos(workDir, drives, dos, false);
  if (code != nullptr) *code = r.code;
  std::string text = Shown(dos);
  std::string native = fs::path(r.native).lexically_normal().string();
  if (!native.empty() && native != dos) text += " -> " + Shown(native);
  if (r.code == kPathNotFound) text += ": its directory is not there (3: Path not found)";
  if (r.code == kFileNotFound) text += ": not there";
  return text;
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
};

// The key lines of a settings file as the program's reader reads them, and
// the warnings about what it would pass over.
// Returns the number of key lines read.
size_t LintIni(Env& env, const std::string& path, const std::string& label, bool settings,
               bool lookups, const std::string& section, Listing& l,
               std::vector<ValpathEntry>* valpath) {
  IniFile ini(env);
  ini.Section.assign(section);
  try {
    IniOpen(ini, path);
  } catch (const RunEnd&) {
    return 0;
  }
  size_t keyLines = 0;
  while (IniNext(ini)) {
    ++keyLines;
    std::string sec = ini.Section.str(), key = ini.Key.str(), value = ini.Value.str();
    std::string where = label + " [" + Shown(sec) + "] " + Shown(key);
    if (key.find('\t') != std::string::npos || value.find('\t') != std::string::npos) {
      l.Warn(where + ": a tab, which is not a blank here: write blanks instead");
    } else if (size_t eq = key.find('='); eq != std::string::npos) {
      l.Warn(where + ": no blank before \"=\", so the key is read as " + Shown(key) +
             " and matches nothing: write " + Shown(key.substr(0, eq)) + " = " + Shown(value));
    }
    if (settings && sec == "GENERAL" && key == "LOGLEVEL" && LogLevelNumber(value) == 0 &&
        !WritesZero(value)) {
      l.Warn(where + " = " + Shown(value) +
             " reads as 0 (errors only): write a whole number alone, such as LOGLEVEL = 4");
    }
    if (lookups && sec == "VALPATH") valpath->push_back({key, value});
  }
  return keyLines;
}

struct Context {
  ReadOnlyEnv& env;
  std::string workDir;
  Forecast f;
  Listing& l;
  ScreenConsole con;  // the level lookup's log lines go nowhere
  LogChannel log;
  HostDirs dirs;
  Context(ReadOnlyEnv& e, std::string w, Listing& li)
      : env(e), workDir(std::move(w)), l(li), log(e, con), dirs(e) {}
};

void NoteDrive(Context& c, const std::string& what, const std::string& dos) {
#ifndef _WIN32
  // Without the settings no drive is known: that failure is warned about.
  if (c.f.settingsRead && dos.size() >= 2 && dos[1] == ':') {
    char d = dos[0] >= 'a' && dos[0] <= 'z' ? static_cast<char>(dos[0] - 'a' + 'A') : dos[0];
    if (!c.env.drives().count(d)) {
      c.l.WarnFailure(
          "", what + " " + Shown(dos) + " is on drive " + std::string(1, d) +
                  ": which [DRIVES] of the program's QUILLET.INI does not map (3: Path not found): "
                  "add " +
                  std::string(1, d) + " = /the/native/directory");
    }
  }
#else
  (void)c, (void)what, (void)dos;
#endif
}

void ShowProgram(Context& c, const std::string& program) {
  Listing& l = c.l;
  l.Head("1. The program and its settings (QUILLET.INI in the program's directory)");
  l.Line("started as", Shown(program) + " from " + Shown(c.workDir));
  std::string dir = ProgramDir(program);
  l.Line("directory", dir.empty() ? "(none: the current directory)" : Where(c.workDir, {}, dir));
  Code code = kOk;
  std::string ini = dir + "QUILLET.INI";
  l.Line("QUILLET.INI", Where(c.workDir, {}, ini, &code));
  if (code != kOk) {
    l.WarnFailure(
        step::kProgramIni,
        "no QUILLET.INI beside the program in " + Shown(dir.empty() ? "." : dir) +
            ": every run, even the usage text, ends with code 2 before the log opens; link the "
            "program into the board's directory beside QUILLET.INI and start it from there");
    return;
  }
  std::vector<ValpathEntry> unused;
  size_t keys = LintIni(c.env, ini, "QUILLET.INI of the program", true, false, "", l, &unused);
  l.Line("key lines", std::to_string(keys) + " read");
  if (!c.f.settingsRead) return;
  l.Line("LOGLEVEL", std::to_string(c.f.logLevel));
  l.Line("LOGPATH", c.f.logPath.empty() ? "(none: no log file)" : Shown(c.f.logPath));
  if (c.env.drives().empty()) l.Line("[DRIVES]", "(none)");
  for (const auto& [letter, native] : c.env.drives()) {
    std::error_code ec;
    fs::path p = fs::path(c.workDir) / native;
    bool there = fs::is_directory(p, ec);
    l.Line(std::string("[DRIVES] ") + letter, Shown(native) + (there ? "" : ": not a directory"));
    if (!there) {
      c.l.WarnFailure(
          "", std::string("drive ") + letter + ": is mapped to " + Shown(native) +
                  ", which is not a directory: map it to the directory that stands for " + letter +
                  ":");
    }
  }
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
  if (code != kOk && sys.empty()) {
    l.WarnFailure(step::kConfig,
                  "PROBOARD is not set and the current directory holds no CONFIG.PRO: set "
                  "PROBOARD to the board's system directory");
  } else if (code != kOk) {
    l.WarnFailure(step::kConfig, "no CONFIG.PRO in the system directory " + Shown(sys) +
                                     " that PROBOARD names, so the pass ends with code " +
                                     std::to_string(code) +
                                     ": set PROBOARD to the directory that holds CONFIG.PRO");
  }
  RecordFile rf;
  ConfigRecord rec{};
  if (RecOpen(c.env, rf, sys + "CONFIG.PRO", kConfigRecordSize) == kOk) {
    RecordRead r = RecRead(rf, rec.data());
    (void)RecClose(rf);
    if (r.code != kOk || r.status != ReadStatus::kRecord) {
      l.Line("user files", "CONFIG.PRO is shorter than 2000 bytes (100: Disk read error)");
      l.WarnFailure(step::kConfig,
                    "CONFIG.PRO is shorter than its 2000 bytes, so the pass ends with code 100: "
                    "put the board's own CONFIG.PRO in the system directory");
    } else {
      std::string path = config::UserFilesPath(rec);
      l.Line("user files", Where(c.workDir, drives, path));
      NoteDrive(c, "the user-files path", path);
      if (path.size() == config::kUserFilesPathWidth) {
        l.WarnFailure(
            "", "the user-files path of CONFIG.PRO fills its " +
                    std::to_string(config::kUserFilesPathWidth) +
                    "-byte field with no end, so it may be cut: use a shorter path or a [DRIVES] "
                    "letter");
      }
    }
  }
  bool configThere = code == kOk;
  l.Line("TEMPLATE.PB", Where(c.workDir, drives, sys + "TEMPLATE.PB", &code));
  if (code != kOk && configThere) {
    l.WarnFailure(
        step::kValidating,
        "no TEMPLATE.PB in the system directory: the pass ends with code " + std::to_string(code) +
            " at the first waiting user with a VALPATH entry, and the report names QUILLET.INI: "
            "put TEMPLATE.PB beside CONFIG.PRO");
  }
  ShowTemplates(c, sys + "TEMPLATE.PB");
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
    std::string programDir = ProgramDir(c.env.ProgramPath());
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
    l.WarnFailure(step::kValidating, text);
    return;
  }
  std::vector<ValpathEntry> entries;
  bool same =
      ResolveDos(c.workDir, c.env.drives(), "QUILLET.INI", false).native ==
      ResolveDos(c.workDir, {}, ProgramDir(c.env.ProgramPath()) + "QUILLET.INI", false).native;
  // One file read twice gets its line warnings once.
  Listing quiet{l.out, {}, {}};
  LintIni(c.env, "QUILLET.INI", "QUILLET.INI of the current directory", false, true,
          c.f.sectionAtLookup, same ? quiet : l, &entries);
  if (entries.empty()) l.Line("[VALPATH]", "(no entries: nobody is validated)");
  std::set<std::string> seen;
  IniFile ini(c.env);
  RecordFile templates;
  for (const ValpathEntry& e : entries) {
    std::string key = Shown(e.key);
    if (!seen.insert(e.key).second) {
      l.Line("[VALPATH] " + key,
             Shown(e.value) + " (passed over: an earlier entry for " + key + " wins)");
      continue;
    }
    if (!IsLevelKey(e.key)) {
      l.Line("[VALPATH] " + key, Shown(e.value) + " (matches no level)");
      if (e.key.find_first_of("=\t") == std::string::npos) {
        l.Warn("[VALPATH] " + key +
               " can never match a level: write the level as the number alone (5, 10, 255)");
      }
      continue;
    }
    ini.Section.assign(c.f.sectionAtLookup);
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
  } else if (code != kFileNotFound) {
    text += " (" + CodeText(code) + ")";
  }
  c.l.Line(name, text);
  EntryInfo e;
  if (name != kMarkerName && c.env.Inspect(dir + name, &e) == kOk && e.exists) {
    if (e.link) {
      c.l.WarnFailure(step::kLinks, name +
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
      c.l.WarnFailure(step::kUserFiles,
                      "the account may not write to " + name +
                          ", so the pass ends with code 5: run it as the board's account, or "
                          "give this one write access");
    }
  }
  if (spellings.size() > 1) {
    std::vector<std::string> shown;
    for (const std::string& s : spellings) shown.push_back(Shown(s));
    c.l.WarnFailure(step::kSpellings, SpellingsMessageFor(name, shown));
  }
}

// Why the records of the user files could not be read: a user-files
// directory that is not there, a file that is in neither of its names, or
// one the pass may not open for writing.
void WarnUserFiles(Context& c) {
  const std::string& dir = c.f.userDir;
  std::string where = Where(c.workDir, c.env.drives(), dir);
  if (ResolveDos(c.workDir, c.env.drives(), dir, false).code != kOk) {
    c.l.WarnFailure("", "the user-files directory " + where +
                            " that CONFIG.PRO names is not there: make CONFIG.PRO's user-files "
                            "path (and the [DRIVES] entry of its drive) name the directory that "
                            "holds USERS.BBS");
    return;
  }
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
      c.l.WarnFailure(step::kUserFiles,
                      "neither " + std::string(p.live) + " nor " + std::string(p.backup) +
                          " is in the user-files directory " + where +
                          ", so the pass ends with code 2: make CONFIG.PRO's user-files path "
                          "(and the [DRIVES] entry of its drive) name the directory that holds "
                          "the board's user files");
    } else {
      c.l.WarnFailure(step::kUserFiles,
                      p.source + " cannot be opened for reading and writing (" + CodeText(code) +
                          "), so the pass ends with code " + std::to_string(code) +
                          ": give the account that runs the pass write access to it");
    }
  }
}

// The extended file's bytes past the last whole user: the pass keeps them
// unchanged, but they often mean a user file cut short.
void WarnExtPastUsers(Context& c) {
  const Forecast& f = c.f;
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
  for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK", "QUILLET.RUN"}) {
    ShowUserFile(c, c.f.userDir, name);
  }
  Code code = kOk;
  if (!MayOpen(c.env, c.f.userDir + std::string(kMarkerName), &code)) {
    l.WarnFailure(
        step::kMarker,
        "QUILLET.RUN cannot be opened by this account (" + CodeText(code) +
            "), so quillet V ends with code 5 before it can recover the board: give it the "
            "owner and mode of USERS.BBS (chown, chmod), or run the pass as its owner");
  }
  WarnExtPastUsers(c);
  EntryInfo dir, lock;
  if (c.env.Inspect(c.f.userDir + ".", &dir) == kOk && dir.directory && !dir.writable) {
    l.WarnFailure(step::kCreate,
                  "the account may not write to the user-files directory " + Shown(c.f.userDir) +
                      ", so the pass ends with code 5 at its first new file: run it as the board's "
                      "account, or give this one write access");
  }
  if (c.env.Inspect(c.f.userDir + std::string(kLockName), &lock) == kOk && lock.exists &&
      (lock.link || !lock.regular)) {
    l.WarnFailure(
        step::kLock,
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
  if (c.f.code == kAccessDenied && c.f.step == step::kLock) {
    l.WarnFailure(step::kLock,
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
  if (c.f.logPath.empty()) {
    l.Line("log file", "(none)");
    return;
  }
  NoteDrive(c, "LOGPATH", c.f.logPath);
  Resolved r = ResolveDos(c.workDir, c.env.drives(), c.f.logPath, true);
  std::string text = Shown(c.f.logPath);
  if (!r.native.empty()) text += " -> " + Shown(r.native);
  if (r.code == kOk) {
    Resolved there = ResolveDos(c.workDir, c.env.drives(), c.f.logPath, false);
    text += there.code == kOk ? ": there, appended to" : ": made by the first run";
    Code code = kOk;
    // The account's own refusal first: it says what to change.
    if (there.code == kOk && !MayOpen(c.env, c.f.logPath, &code)) {
      l.WarnFailure(step::kLogFile,
                    "the log file " + Shown(c.f.logPath) + " cannot be opened by this account (" +
                        CodeText(code) +
                        "), so every run ends with code 1: give it the owner and mode of "
                        "USERS.BBS (chown, chmod), or run the pass as its owner");
    } else if (c.f.code != 0 && c.f.step == step::kLogFile) {
      l.WarnFailure(step::kLogFile, "the log file " + Shown(c.f.logPath) +
                                        " cannot be opened for appending, so every run ends "
                                        "with code 1: give the account that runs the pass "
                                        "write access to it and its directory");
    }
  } else {
    text += ": its directory is not there";
    l.WarnFailure(
        step::kLogFile,
        "the directory of LOGPATH " + Shown(c.f.logPath) +
            " is not there, so every run ends with code 1: make the directory, or correct "
            "LOGPATH");
  }
  l.Line("log file", text);
  std::string board;
  if (BoardFileOfLog(c.dirs, c.f.logPath, &board) == kOk && !board.empty()) {
    l.WarnFailure(
        step::kLogFile,
        "LOGPATH " + Shown(c.f.logPath) + " is the board's " + board +
            ", so every run ends with code 5 before the log is opened: give the log a file of "
            "its own");
  }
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

int Check(const std::vector<std::string>& args, std::ostream& out, RightsChange rights) {
  ParsedArgs a = ParseArgs(args, {"--program"}, {});
  if (a.positional.size() > 1) throw ToolError("check wants at most one directory");
  std::string dir = a.positional.empty() ? "." : a.positional[0];
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw ToolError("no directory " + Shown(dir));
  std::string workDir = fs::absolute(dir).lexically_normal().string();
  while (workDir.size() > 1 && (workDir.back() == '/' || workDir.back() == '\\'))
    workDir.pop_back();
  std::string program = ProgramArg(a, workDir);
  // Only names have been looked at so far; what the board holds is read
  // with its account's rights, as the pass reads it.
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
  c.f = ForecastPass(env, workDir);
  ShowProgram(c, started);
  ShowSystem(c);
  ShowLookups(c);
  ShowUsers(c);
  ShowLog(c);

  out << "\nWarnings\n";
  if (l.warnings.empty()) out << "  (none)\n";
  for (const std::string& w : l.warnings) out << "  " << w << "\n";
  out << "\nVerdict\n";
  if (!env.refused().empty()) {
    // The check itself asked for a change: a fault of ours, never made.
    throw ToolError("check asked to " + Shown(env.refused().front()) + " (refused)");
  }
  if (c.f.code != 0) {
    out << "  quillet V would fail with code " << c.f.code << " while " << c.f.step
        << "; its report:\n";
    std::string text(ExitCodeText(c.f.code));
    out << "    " << c.f.tag << " Fatal Error: #" << text << "\n";
    out << "    " << c.f.tag << " Last LOG-message was: " << Shown(c.f.lastMsg) << "\n";
    if (const std::string* why = l.Explaining(c.f.step)) {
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
