// bbsfile preview: tonight's pass, run over a board that it leaves as it is.
//
// It is the program itself that runs (RunQuillet with "V"), over an
// OverlayEnv: the board's files are read as they stand, and what the pass
// writes lands in a scratch directory that is removed at the end. Then the
// user files the pass would leave are compared with the ones it would start
// from, as `diff --backup` compares them after a real pass.

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "args.h"
#include "board_dir.h"
#include "check.h"
#include "commands.h"
#include "compare.h"
#include "host/board_names.h"
#include "host/host_dirs.h"
#include "host/records.h"
#include "log/fatal_exit.h"
#include "overlay_env.h"
#include "pass_run.h"
#include "platform/console.h"
#include "platform/console_output.h"
#include "platform/end.h"
#include "platform/fs_path.h"
#include "platform/plain_console.h"
#include "platform/user_break.h"
#include "program_path.h"
#include "progress.h"
#include "rights.h"
#include "run/quillet.h"
#include "scratch_dir.h"
#include "tool_error.h"
#include "validate/pass.h"

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

struct PreviewOptions {
  fs::path dir;
  std::string program;  // as the event starts it in `dir`
  fs::path scratchParent;
  bool dateSet = false;
  uint16_t year = 0, month = 0, day = 0;
  bool summary = false;
};

bool LeapYear(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void ReadDate(const std::string& text, PreviewOptions& o) {
  unsigned y = 0, m = 0, d = 0;
  auto part = [&text](size_t at, size_t n, unsigned& v) {
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, v);
    return ec == std::errc() && end == text.data() + at + n;
  };
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool ok = text.size() == 10 && text[4] == '-' && text[7] == '-' && part(0, 4, y) &&
            part(5, 2, m) && part(8, 2, d) && m >= 1 && m <= 12 && d >= 1 &&
            d <= kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
  if (!ok) throw ToolError("option --date wants a date YYYY-MM-DD, not \"" + text + "\"");
  o.dateSet = true;
  o.year = static_cast<uint16_t>(y);
  o.month = static_cast<uint16_t>(m);
  o.day = static_cast<uint16_t>(d);
}

// True when `inner` is `outer` or lies under it.
bool Within(const fs::path& inner, const fs::path& outer) {
  fs::path a = fs::weakly_canonical(inner), b = fs::weakly_canonical(outer);
  auto [bEnd, aAt] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return bEnd == b.end();
}

// Where the scratch directory is made when --scratch does not say: TMPDIR
// when it is set; else, on POSIX, /var/tmp, which lies on a disk, where
// /tmp may be a file system in memory that a million users' new files
// would fill; else the system's temporary directory.
fs::path DefaultScratchParent() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != 0) return tmpdir;
  std::error_code ec;
#ifndef _WIN32
  if (fs::is_directory("/var/tmp", ec)) return "/var/tmp";
#endif
  fs::path p = fs::temp_directory_path(ec);
  if (ec) throw ToolError("no directory for scratch files: " + ec.message());
  return p;
}

PreviewOptions ReadOptions(Env& here, const std::vector<std::string>& args) {
  ParsedArgs a = ParseArgs(args, {"--date", "--program", "--scratch"}, {"--summary", "--dosbox"});
  if (a.positional.size() != 1) throw ToolError("preview wants one directory");
  PreviewOptions o;
  std::error_code ec;
  std::string dir = a.positional[0];
  if (!fs::is_directory(FsPath(dir), ec)) throw ToolError("no directory " + dir);
  // With --dosbox the board is DIR/PB; its names alone are looked at here.
  if (a.Has("--dosbox")) dir = PlaceBoard(here, dir, true).boardDir;
  o.dir = fs::absolute(FsPath(dir), ec).lexically_normal();
  if (ec || !fs::is_directory(o.dir, ec)) {
    throw ToolError("no directory " + dir);
  }
  // A path the option names is taken from the current directory, as check
  // takes it; a bare name is searched in PATH, as the shell would.
  auto program = a.values.find("--program");
  if (program == a.values.end()) {
    o.program = PathText(o.dir / kProgramFile);
  } else if (program->second.find_first_of("/\\") == std::string::npos) {
    o.program = program->second;
  } else {
    o.program = PathText(fs::absolute(FsPath(program->second), ec).lexically_normal());
  }
  auto scratch = a.values.find("--scratch");
  o.scratchParent = scratch != a.values.end() ? FsPath(scratch->second) : DefaultScratchParent();
  o.scratchParent = fs::absolute(o.scratchParent, ec);
  // The scratch files must not appear among the board's.
  if (Within(o.scratchParent, o.dir)) {
    throw ToolError("the scratch directory must not lie in the board's directory " +
                    PathText(o.dir) + " (choose another with --scratch)");
  }
  auto date = a.values.find("--date");
  if (date != a.values.end()) ReadDate(date->second, o);
  o.summary = a.Has("--summary");
  return o;
}

void ShowSummary(const PassCounts& c, std::ostream& out) {
  uint64_t waiting = c.noValpathEntry + c.templateNotFound + c.zeroExpireDays;
  out << "users looked at: " << c.users << "\n";
  out << "validated: " << c.validated << "\n";
  out << "left waiting: " << waiting << "\n";
  out << "  no VALPATH entry for their level: " << c.noValpathEntry << "\n";
  out << "  template not found: " << c.templateNotFound << "\n";
  out << "  template with 0 expire days: " << c.zeroExpireDays << "\n";
}

}  // namespace

int Preview(const Invocation& in) {
  const std::string& argv0 = in.argv0;
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  const RightsChange rights = in.rights;
  PreviewOptions o;
  {
    auto here = NewSystemEnv(argv0);
    o = ReadOptions(*here, args);
  }
  // Before anything of the board is read, and before the scratch directory
  // is made: that is the board account's too.
  TakeBoardAccountRights(rights, o.program, PathText(o.dir), PathText(o.dir));
  // A reader that goes away (| head) makes the next write fail, so the
  // preview ends through its cleanup instead of dying with its scratch.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // A break from here on ends the pass through its own end path, and the
  // preview through the removal of its scratch directory.
  InstallBreakHandlers();
  ScratchDir scratch(o.scratchParent);
  // Started in the board's directory, with the environment as it is.
#ifdef _WIN32
  // The program's directory there is that of its .exe, wherever it is
  // started from: the path names it, taken from DIR when relative.
  auto board = NewSystemEnv(argv0, PathText(o.dir));
  const std::string startedBy = o.program;
#else
  // The path is the program's own as the shell hands it over: relative
  // ones are taken from DIR, a bare name is searched in PATH.
  auto board = NewSystemEnv(o.program, PathText(o.dir));
  const std::string startedBy;
  (void)argv0;
#endif
  auto scratchEnv = NewSystemEnv("", PathText(scratch.path()));
  PassRun run(*board, *scratchEnv, PathText(o.dir), startedBy);
  if (o.dateSet) run.env().SetDate(o.year, o.month, o.day);

  Progress progress("previewing the pass over users", 0, &out);
  RunReport report = run.Run(o.summary ? nullptr : &out, progress);
  const int code = report.code;
  OverlayEnv& env = run.env();
  if (!o.summary) out << "\n";
  if (env.ScratchFailure() != kOk) {
    throw ToolError("the preview's scratch directory " + PathText(scratch.path()) + " failed (" +
                    env.ScratchFailureWhat() + ": " + CodeText(env.ScratchFailure()) +
                    "); what the pass did before says nothing about the board");
  }
  if (run.OutputBroken()) throw ToolError("cannot write the output");
  if (code == 255 || BreakPending()) throw ToolError("the preview was interrupted");

  if (code == 0 || report.passStands) {
    if (code != 0) {
      out << "The pass would fail once its new user files were in place: they stand, and the "
             "next pass ends this one.\n";
    }
    std::string userDir;
    try {
      userDir = HostDirs(env).UserDir();
    } catch (const RunEnd& e) {
      throw ToolError("the user files cannot be found after the pass: " + CodeText(e.code));
    }
    // The old files are the backups, or still under the pass's own names
    // where the run failed before they became the backups.
    auto old = [&](std::string_view keep, std::string_view backup) {
      EntryInfo e;
      const bool kept = env.Inspect(userDir + std::string(keep), &e) == kOk && e.exists;
      return userDir + std::string(kept ? keep : backup);
    };
    UserBasePaths before{old(kUsersKeepName, kUsersBackupName), old(kExtKeepName, kExtBackupName)};
    UserBasePaths after{userDir + "USERS.BBS", userDir + "USERSPB.BBS"};
    // Shown as the system names the directory, as dump and diff show it.
    Resolved native = ResolveDos(PathText(o.dir), env.drives(), userDir + "USERS.BBS", true);
    std::string shown = userDir.size() > 1 ? userDir.substr(0, userDir.size() - 1) : userDir;
    if (native.code == kOk) shown = PathText(FsPath(native.native).parent_path());
    out << "The user files in " << shown << " (A: as they are, B: after the pass):\n";
    CompareUserBases(env, before, after, out, o.summary);
    if (BreakPending()) throw ToolError("the preview was interrupted");
  } else {
    out << "The pass would fail and put the user files back as it found them.\n";
  }
  ShowSummary(report.counts, out);
  out << "exit code: " << code;
  if (code != 0) out << " (" << CodeText(code) << ")";
  out << "\n";
  out << ShownReport(report);
  return code == 0 ? 0 : 2;
}

}  // namespace quillet::bbsfile
