// bbsfile account: the account whose rights a run of root's takes on a
// board, found by the same owner search the pass makes. The nightly job
// asks it before it writes anything in the board, so that it writes there
// with that account's rights, never with root's.

#include <filesystem>
#include <iostream>
#include <string>

#include "args.h"
#include "check.h"
#include "commands.h"
#include "platform/fs_path.h"
#include "program_path.h"
#include "rights.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

// Lets the owner search run in a process that may not take rights (not
// root's): each account the search would take is only named. In a process
// of root's the rights are taken, as the pass takes them, so that what the
// search reads after the first owner is read as the pass would read it.
//
// Whoever runs it, the search only reads: a file the pass opens for reading
// and writing is opened for reading alone where no rights were taken (the
// asker need not be able to write the board), and nothing is made.
class FindingEnv : public EnvWrapper {
 public:
  explicit FindingEnv(Env* target) : EnvWrapper(target), mayTake_(target->MayTakeRights()) {}
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (mode == OpenMode::kReadWrite && !mayTake_) mode = OpenMode::kReadOnly;
    if (mode != OpenMode::kReadWrite && mode != OpenMode::kReadOnly &&
        mode != OpenMode::kReadLinked) {
      return kAccessDenied;
    }
    return EnvWrapper::Open(path, mode, file);
  }
  bool MayTakeRights() override { return true; }
  Code TakeRights(const FileAccess& owner, std::string* account) override {
    if (mayTake_) return target()->TakeRights(owner, account);
    *account = AccountName(owner.owner);
    return kOk;
  }

 private:
  bool mayTake_;
};

}  // namespace

int Account(const Invocation& in) {
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  ParsedArgs a = ParseArgs(args, {"--program"}, {});
  if (a.positional.size() != 1) throw ToolError("account wants one directory");
  std::error_code ec;
  if (!fs::is_directory(FsPath(a.positional[0]), ec)) {
    throw ToolError("no directory " + Shown(a.positional[0]));
  }
  const std::string workDir = WorkDirOf(a.positional[0]);
  const std::string program = ProgramArg(a, workDir);
  auto system = NewSystemEnv(program, workDir, RightsChange::kMayTake);
  FindingEnv env(system.get());
  const std::string account = BoardAccount(env, workDir, "no one account is the board's");
  out << (account.empty() ? "root" : account) << "\n";
  return 0;
}

}  // namespace quillet::bbsfile
