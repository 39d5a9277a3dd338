#ifndef QUILLET_TOOLS_BBSFILE_CHECK_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_H_

// The file layer of bbsfile check, which reads and refuses every change,
// and the path and text helpers the other commands share with it. The
// command itself is Check in bbsfile.h; its parts are in check_parts.h.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

// Passes reads on and refuses every change (create, append, rename, delete,
// a write to a file opened for writing), noting each one refused; it also
// keeps the drives the settings handed to the path layer. `program` is the
// path the program would be started by.
class ReadOnlyEnv : public EnvWrapper {
 public:
  ReadOnlyEnv(std::unique_ptr<Env> target, std::string program);
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;
  void SetDrives(const DriveMap& drives) override;
  std::string ProgramPath() override;

  const DriveMap& drives() const { return drives_; }
  const std::vector<std::string>& refused() const { return refused_; }

 private:
  std::unique_ptr<Env> own_;
  std::string program_;
  DriveMap drives_;
  std::vector<std::string> refused_;
};

// A DOS path as the file layer would resolve it from `workDir` with
// `drives`: the native path (case variants found), and 0, or 2 / 3 for a
// missing name / directory (3 also for a drive without an entry). With
// `created` the last name need not exist, as for a file to be created.
struct Resolved {
  Code code = kOk;
  std::string native;
};
Resolved ResolveDos(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                    bool created);

// Why this process may not write the file at native path `native` (with
// `create`, make a new name in its directory): 0 when it may, else the
// errno the system gives (EACCES, EROFS, ...). Nothing is opened or made.
int WriteRefusal(const std::string& native, bool create);

// A native path as check shows it and hands it on: on Windows with the
// backslash throughout (a path may come in with either separator),
// elsewhere as it is.
std::string NativeShape(std::string path);

// `name` in the native directory `dir`, joined by the system's separator.
std::string NativeIn(const std::string& dir, const std::string& name);

#ifdef _WIN32
// The system's reason for a file another program holds open without
// sharing it, as a node of the board holds a user file.
inline constexpr const char* kInUse = "in use by another program";
#endif

// Text from the board's files or the system shown so that no byte of it can
// act on the terminal: printable ASCII and whole UTF-8 letters as they are,
// any other byte as \xNN.
std::string Shown(std::string_view text);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_H_
