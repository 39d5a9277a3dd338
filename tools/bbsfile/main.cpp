// bbsfile: looks at, makes and compares the host's user files.

#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "commands.h"
#include "platform/program_arguments.h"
#include "platform/text_streams.h"
#include "run/quillet.h"

namespace {

// The defaults and limits quoted here are set elsewhere and must be changed together with this
// text. For make they are in make.cpp: MakeOptions holds the fraction 0.5 and the 3 templates,
// ReadOptions lets --valpath fall back on the template count, and ValpathLevel gives the levels 5,
// 10, 15.
constexpr const char* kUsage =
    "Usage:\n"
    "  bbsfile --version\n"
    "  bbsfile dump DIR [--dosbox] [--backup] [--users FILE] [--ext FILE]\n"
    "               [--templates FILE]\n"
    "      The users of the board's USERS.BBS (with --backup: USERS.BAK) as a\n"
    "      table, then the templates of its TEMPLATE.PB.\n"
    "  bbsfile make DIR --users N --seed S [--eligible FRACTION] [--templates K]\n"
    "               [--valpath V] [--loglevel L] [--logpath P] [--drive X] [--dosbox]\n"
    "               [--force]\n"
    "      A synthetic board in DIR: CONFIG.PRO, TEMPLATE.PB, USERS.BBS,\n"
    "      USERSPB.BBS and QUILLET.INI, the same bytes for the same seed. FRACTION\n"
    "      of the users (default 0.5) wait for validation; K templates (default\n"
    "      3); V VALPATH entries, levels 5, 10, 15, ... (default K). A directory\n"
    "      that holds any of a board's files already, old backups (USERS.BAK,\n"
    "      USERSPB.BAK) alone included, is refused unless --force is given; with\n"
    "      --force they are replaced and the backups removed. The marker and new\n"
    "      files of an unfinished pass (QUILLET.RUN, USERS.QNW, USERSPB.QNW,\n"
    "      USERS.QBK, USERSPB.QBK) are removed, and so is the validation journal\n"
    "      (QUILLET.JNL) of the board that was there. --dosbox lays the board out\n"
    "      as DOSBox has it: DIR is drive X (--drive, default C), the board in\n"
    "      X:\\PB, the user files in X:\\PB\\USERS, QUILLET.INI in DIR/PB\n"
    "      mapping X to DIR; start the program as DIR/PB/quillet in DIR/PB.\n"
    "      On Windows no drive is mapped: CONFIG.PRO names DIR in code page 437\n"
    "      (its short name where that cannot), --dosbox names USERS\\ from the\n"
    "      board's directory, and --drive, only with --dosbox, is DOSBox's drive.\n"
    "  bbsfile check [DIR] [--program PATH]\n"
    "      What quillet V started from DIR (default: here) by PATH (default:\n"
    "      DIR's quillet, else the one in PATH) would read and where, then\n"
    "      warnings, each with what to do. Changes nothing.\n"
    "  bbsfile diff A B [--dosbox] [--summary]\n"
    "  bbsfile diff --backup DIR [--dosbox] [--summary]\n"
    "      Compares the user bases of boards A and B (or DIR's backups with its\n"
    "      user files) user by user. Exit status 0 when identical, 1 when they\n"
    "      differ, 2 on error.\n"
    "  bbsfile preview DIR [--dosbox] [--date YYYY-MM-DD] [--summary]\n"
    "                      [--program PATH] [--scratch DIR]\n"
    "      Runs the pass that quillet V would run when started as DIR/quillet in\n"
    "      DIR, without changing any file of the board: shows its console lines,\n"
    "      the changes to every user, what it decided and its exit code.\n"
    "  bbsfile account DIR [--program PATH]\n"
    "      The account whose rights quillet V started by root from DIR takes (as\n"
    "      check takes --program), on one line: \"root\" when it keeps root's.\n"
    "      Exit status 0, or 3 when it cannot tell (two accounts own the board).\n"
    "  bbsfile history BOARD [--dosbox] [--pass N|DATE|last] [--user NAME|N]\n"
    "                        [--format=tsv]\n"
    "      The passes and reverts of the validation journal, QUILLET.JNL beside\n"
    "      the user files of BOARD (found as DIR of dump is), newest first.\n"
    "      With --pass, that pass's users and what it changed in each: N is its\n"
    "      number, DATE (YYYY-MM-DD) that day's last, last the newest.\n"
    "      With --user, every validation of that user (NAME in any letter case,\n"
    "      or N the record), oldest first. With --format=tsv, tab-separated\n"
    "      rows under a header row, for scripts. Exit status 0, or 2 on error.\n"
    "  bbsfile revert BOARD --pass N|DATE|last [--user NAME|N]... [--dry-run]\n"
    "                       [--dosbox] [--program PATH]\n"
    "      Puts back what that pass changed in each user it validated (only\n"
    "      those --user names), field by field, where the field still holds what\n"
    "      the pass set; a field changed since stays and is named. A user no\n"
    "      longer at its record is found by name, or said not found. Every other\n"
    "      byte and every user added since are kept. It is a pass of the program\n"
    "      (its lock, new files put in place whole, backups, an entry of its own\n"
    "      in the journal); with --dry-run it only says what it would do. Exit\n"
    "      status 0, or 2 on error or a failed revert.\n"
    "DIR of dump, diff and preview is the board's directory, the one that holds\n"
    "CONFIG.PRO: the user files are where CONFIG.PRO says, through the [DRIVES] of\n"
    "its QUILLET.INI, as the pass finds them. With --dosbox DIR is the DOSBox drive\n"
    "and the board is DIR/PB. A directory without CONFIG.PRO is taken as the\n"
    "directory of the user files. Paths that options name are taken from the\n"
    "current directory. Work of more than a second shows a progress line on the\n"
    "standard error when that is a terminal.\n"
    "Exit status of check and preview: 0 the pass would end well, 1 it would end\n"
    "well but with warnings (check only), 2 it would fail, 3 the tool itself could\n"
    "not run (a bad argument, no room for scratch files, an interruption).\n"
    "Started by root, check, preview, dump, history and revert use the board with\n"
    "the rights of the board's account (the owner of its user files), as quillet V\n"
    "does.\n"
    "On Windows the output to a file or a pipe is in the console's code page,\n"
    "lines ending in CR LF, as type shows it. Also /? shows this text.\n";

// The tool's version is the program's it was built with.
void ShowVersion(std::ostream& out) {
  // The stream is the caller's choice, because the version also heads the usage text, which goes
  // to the standard error after a mistake.
  out << "bbsfile (" << quillet::kProgName << ")\n";
}

}  // namespace

// Answers the version and help requests itself, then looks up the command named by the first word
// and runs it with the words that remain. The command's own status becomes the exit status, unless
// its output could not be written or an exception ended it; then the command's failed value is
// returned, so each command can have its own status for errors.
int main(int argc, char** argv) {
  // Has to come before any input or output on the standard streams, since the effect of a later
  // call is left to the implementation. From here on std::cout may keep text in a buffer of its
  // own, which is why the ends below flush it.
  std::ios::sync_with_stdio(false);
  quillet::UseSystemTextStreams();
  quillet::ProgramArguments started = quillet::ReadProgramArguments(argc, argv);
  // A reference, not a copy: the erase further down changes started.words itself. The words do not
  // include the program's name, so an empty list means that no argument was given.
  std::vector<std::string>& args = started.words;
  // Recognised as the first word only; words after it are ignored.
  if (!args.empty() && args[0] == "--version") {
    ShowVersion(std::cout);
    return 0;
  }
  // "/?" as Windows' own commands take it, on every system alike.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "/?") {
    // A bare call is a mistake: usage on the standard error and status 2. Help that was asked for
    // is a result: standard output and status 0, so it can be piped.
    std::ostream& out = args.empty() ? std::cerr : std::cout;
    ShowVersion(out);
    out << kUsage;
    return args.empty() ? 2 : 0;
  }
  // Looked up outside the try block, because the handler at the end needs command->failed. An
  // unknown name has no command to take a status from and gets a fixed 2.
  const quillet::bbsfile::Command* command = quillet::bbsfile::FindCommand(args[0]);
  if (command == nullptr) {
    std::cerr << "bbsfile: unknown command " << args[0] << "\n";
    ShowVersion(std::cerr);
    std::cerr << kUsage;
    return 2;
  }
  // Leaves the command its own arguments only. For "make DIR --users 5 --seed 1" the list becomes
  // DIR and the options; with "make" still in it, ReadOptions would count two directories and
  // refuse. From here args[0] is no longer the command's name.
  args.erase(args.begin());
  try {
    // A caller may start a program with argc 0 and thus without a name; the fixed one stands in
    // then.
    const std::string argv0 = argc > 0 ? started.program : "bbsfile";
    // Owned by the try block: it outlives the run, which gets it as *env, and is gone by the time
    // the handler prints.
    auto env = quillet::NewSystemEnv(argv0);
    // Started by root, the commands that read a board read it with the
    // rights of the board's account, as a pass of root's does.
    int status = command->run({*env, argv0, args, std::cout, quillet::RightsChange::kMayTake});
    std::cout.flush();
    // The flush before this test brings out an error that buffered text would hide, such as a full
    // disk. Lost output outweighs the command's status: a diff that found no difference must not
    // end with 0 when its report was not written.
    if (!std::cout) {
      std::cerr << "bbsfile: cannot write the output\n";
      return command->failed;
    }
    return status;
  } catch (const std::exception& e) {
    // A ToolError or anything else that ends a command early.
    std::cout.flush();
    // The flush above puts what the command had printed so far ahead of this message where both
    // streams go to the same place. The state of std::cout is not tested here, as the run has
    // failed in either case.
    std::cerr << "bbsfile: " << e.what() << "\n";
    return command->failed;
  }
}
