// bbsfile account: the account whose rights a run of root's takes on a
// board, found by the same owner search the pass makes. The nightly job
// asks it before it writes anything in the board, so that it writes there
// with that account's rights, never with root's.

#include <filesystem>
#include <iostream>
#include <string>

#include "bbsfile.h"
#include "check.h"
#include "log/fatal_exit.h"
#include "validate/board_rights.h"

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

// The program's path as check takes it: a path is taken from the current
// directory, a bare name is searched in PATH, and without the option the
// board's own link is the program when it is there.
std::string ProgramOf(const ParsedArgs& a, const std::string& dir) {
  auto it = a.values.find("--program");
  if (it != a.values.end()) {
    const std::string& p = it->second;
    if (p.find_first_of("/\\") == std::string::npos) return p;
    if (!fs::exists(p)) throw ToolError("no program at " + Shown(p));
    return fs::absolute(p).lexically_normal().string();
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(fs::path(dir) / kProgramFile, ec))) {
    return (fs::path(dir) / kProgramFile).string();
  }
  return kProgramFile;
}

}  // namespace

int Account(const std::vector<std::string>& args, std::ostream& out) {
  ParsedArgs a = ParseArgs(args, {"--program"}, {});
  if (a.positional.size() != 1) throw ToolError("account wants one directory");
  std::error_code ec;
  if (!fs::is_directory(a.positional[0], ec)) {
    throw ToolError("no directory " + Shown(a.positional[0]));
  }
  std::string workDir = fs::absolute(a.positional[0]).lexically_normal().string();
  while (workDir.size() > 1 && (workDir.back() == '/' || workDir.back() == '\\')) {
    workDir.pop_back();
  }
  const std::string program = ProgramOf(a, workDir);
  auto system = NewSystemEnv(program, workDir, RightsChange::kMayTake);
  FindingEnv env(system.get());
  std::string account, refusal;
  Code code = TakeBoardRights(env, &account, &refusal);
  if (!refusal.empty()) throw ToolError(refusal + ": no one account is the board's");
  if (code == kOk && account.empty()) {
    // As check and preview take it: where nothing the pass follows named
    // an account, the board's directory is the board's, and so its owner.
    EntryInfo dir;
    if (env.Inspect(InDir(workDir, "."), &dir) == kOk && dir.directory && dir.access.known &&
        dir.access.owner != 0) {
      code = env.TakeRights(dir.access, &account);
      if (code != kOk && account.empty()) account = std::to_string(dir.access.owner);
    }
  }
  if (code != kOk) {
    std::string text(ExitCodeText(static_cast<uint16_t>(code)));
    if (text.empty()) text = std::to_string(code);
    throw ToolError("the rights of " + account + " cannot be taken (" + text + ")");
  }
  out << (account.empty() ? "root" : account) << "\n";
  return 0;
}

}  // namespace quillet::bbsfile
