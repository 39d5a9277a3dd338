// bbsfile: looks at, makes and compares the host's user files.

#include <iostream>
#include <string>
#include <vector>

#include "bbsfile.h"
#include "check.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  bbsfile dump DIR [--backup] [--users FILE] [--ext FILE] [--templates FILE]\n"
    "      The users of DIR/USERS.BBS (with --backup: USERS.BAK) as a table, then\n"
    "      the templates of DIR/TEMPLATE.PB.\n"
    "  bbsfile make DIR --users N --seed S [--eligible FRACTION] [--templates K]\n"
    "               [--valpath V] [--loglevel L] [--logpath P] [--drive X] [--force]\n"
    "      A synthetic board in DIR: CONFIG.PRO, TEMPLATE.PB, USERS.BBS,\n"
    "      USERSPB.BBS and QUILLET.INI, the same bytes for the same seed. FRACTION\n"
    "      of the users (default 0.5) wait for validation; K templates (default\n"
    "      3); V VALPATH entries, levels 5, 10, 15, ... (default K). Old backups\n"
    "      and the marker of an unfinished pass are removed. A directory that holds\n"
    "      a board's file already is refused unless --force is given.\n"
    "  bbsfile check [DIR] [--program PATH]\n"
    "      What quillet V started from DIR (default: here) by PATH (default:\n"
    "      DIR's quillet, else the one in PATH) would read and where, then\n"
    "      warnings, each with what to do. Changes nothing. Exit status 0 when\n"
    "      the pass would run to its end, 1 with warnings only, 2 when it would\n"
    "      fail.\n"
    "  bbsfile diff A B [--summary]\n"
    "  bbsfile diff --backup DIR [--summary]\n"
    "      Compares the user bases of A and B (or DIR's backups with its user\n"
    "      files) user by user. Exit status 0 when identical, 1 when they\n"
    "      differ, 2 on error.\n"
    "  bbsfile preview DIR [--date YYYY-MM-DD] [--summary] [--program PATH]\n"
    "                      [--scratch DIR]\n"
    "      Runs the pass that quillet V would run when started as DIR/quillet in\n"
    "      DIR, without changing any file of the board: shows its console lines,\n"
    "      the changes to every user, what it decided and its exit code. Exit\n"
    "      status 0 when the pass would end with 0, 1 when it would fail, 2 when\n"
    "      the preview itself cannot run.\n";

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  try {
    auto env = quillet::NewSystemEnv(argc > 0 ? argv[0] : "bbsfile");
    int status = 2;
    if (command == "dump") {
      status = quillet::bbsfile::Dump(*env, args, std::cout);
    } else if (command == "make") {
      status = quillet::bbsfile::Make(*env, args, std::cout);
    } else if (command == "check") {
      status = quillet::bbsfile::Check(args, std::cout);
    } else if (command == "diff") {
      status = quillet::bbsfile::Diff(*env, args, std::cout);
    } else if (command == "preview") {
      status = quillet::bbsfile::Preview(argc > 0 ? argv[0] : "bbsfile", args, std::cout);
    } else {
      std::cerr << "bbsfile: unknown command " << command << "\n" << kUsage;
      return 2;
    }
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "bbsfile: cannot write the output\n";
      return 2;
    }
    return status;
  } catch (const quillet::bbsfile::ToolError& e) {
    std::cout.flush();
    std::cerr << "bbsfile: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "bbsfile: " << e.what() << "\n";
    return 2;
  }
}
