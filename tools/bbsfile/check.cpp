// bbsfile check: a board as `quillet V` started from a directory would see
// it, step by step, then the warnings (one line each, with what to do) and
// the verdict: 0 when the pass would run to its end, 1 with warnings only,
// 2 when it would fail; 3 (from main) when the check itself cannot run.

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "args.h"
#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "check_run.h"
#include "commands.h"
#include "log/fatal_exit.h"
#include "platform/env.h"
#include "platform/fs_path.h"
#include "program_path.h"
#include "rights.h"
#include "run/quillet.h"
#include "tool_error.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

namespace fs = std::filesystem;

namespace {

// The step a run ended at, in the words of check's verdict.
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

}  // namespace

int Check(const Invocation& in) {
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  const RightsChange rights = in.rights;
  ParsedArgs a = ParseArgs(args, {"--program"}, {});
  if (a.positional.size() > 1) throw ToolError("check wants at most one directory");
  std::string dir = a.positional.empty() ? "." : a.positional[0];
  std::error_code ec;
  if (!fs::is_directory(FsPath(dir), ec)) throw ToolError("no directory " + Shown(dir));
  std::string workDir = WorkDirOf(dir);
  bool searched = false;
  std::string program = ProgramArg(a, workDir, &searched);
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
  c.programSearched = searched;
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
    if (r.passStands) {
      out << "  by then its new user files are in place, " << c.f.validated
          << " validated: they stand, and the next pass ends this one once the cause is gone\n";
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
