// Section 1 of bbsfile check: the program and the settings it reads at
// start from the QUILLET.INI beside it.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "check_ini.h"
#include "check_listing.h"
#include "check_parts.h"
#include "platform/failure.h"
#include "platform/fs_path.h"
#include "settings/settings.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

namespace {

// How the program comes to stand beside the board's QUILLET.INI.
#ifdef _WIN32
constexpr const char* kBesideIni =
    "copy quillet.exe into the board's directory beside QUILLET.INI and start it from there "
    "(mklink could link it, but needs rights most accounts lack)";
#else
constexpr const char* kBesideIni =
    "link the program into the board's directory beside QUILLET.INI and start it from there";
#endif

}  // namespace

// Section 1 relies on c.f being filled already by RunPassForCheck, because LOGLEVEL and LOGPATH
// are taken from that run and not read again here. Only the presence of QUILLET.INI and the lint
// of its lines are worked out in this function.
void ShowProgram(Context& c, const std::string& program) {
  Listing& l = c.l;
  l.Head("1. The program and its settings (QUILLET.INI in the program's directory)");
  l.Line("started as", Shown(program) + (c.programSearched ? " (found in PATH)" : "") + " from " +
                           Shown(c.workDir));
  std::string dir = ProgramDirOf(program);
  l.Line("directory", dir.empty() ? "(none: the current directory)" : Where(c.workDir, {}, dir));
  Code code = kOk;
  // Joined without a separator, so a non-empty dir must end in one: "/bbs/" gives
  // "/bbs/QUILLET.INI". An empty dir leaves the bare name, which is looked up from the work
  // directory.
  std::string ini = dir + "QUILLET.INI";
  // The drive map is left empty, unlike in the later sections, since [DRIVES] comes from this very
  // file.
  l.Line("QUILLET.INI", Where(c.workDir, {}, ini, &code));
  if (code != kOk) {
    l.WarnFailure(RunStep::kProgramSettings,
                  "no QUILLET.INI beside the program in " + Shown(dir.empty() ? "." : dir) +
                      ": every run, even the usage text, ends with code 2 before the log opens; " +
                      kBesideIni);
    return;
  }
  std::vector<ValpathEntry> unused;
  IniScan scan = LintIni(c.env, ini, "QUILLET.INI of the program", true, false, "", l, &unused);
  if (scan.byteOrderMark) {
    l.Line("first bytes", "a UTF-8 byte-order mark (EF BB BF), which is ignored");
  }
  l.Line("key lines", std::to_string(scan.keyLines) + " read");
  // When ReadSettings ended the run, the fields still hold their defaults, and level 0 with "no
  // log file" would be listed as if the board had set them.
  if (!c.f.settingsRead) return;
  l.Line("LOGLEVEL", std::to_string(c.f.logLevel));
  l.Line("LOGPATH", c.f.logPath.empty() ? "(none: no log file)" : Shown(c.f.logPath));
  if (c.env.drives().empty()) l.Line("[DRIVES]", "(none)");
  for (const auto& [letter, native] : c.env.drives()) {
    std::error_code ec;
    // An absolute right-hand path replaces the left one, so with work directory /bbs the entry
    // "files" becomes /bbs/files while /srv/files stays as it is.
    fs::path p = FsPath(c.workDir) / FsPath(native);
    // The error_code overloads return false on a failed query where the others throw, so one bad
    // drive does not stop the listing of the rest.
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

}  // namespace quillet::bbsfile
