#ifndef QUILLET_FUZZ_FUZZ_ENV_H_
#define QUILLET_FUZZ_FUZZ_ENV_H_

// What every fuzz target shares: a work directory of its own for the whole
// process, emptied between inputs, and a file layer over it with a clock that
// stands still.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace quillet::fuzzing {

// A fresh directory under the system's temporary directory, made once per process.
inline const std::string& WorkDir() {
  // Kept for the whole process: the removal at exit runs after static objects go.
  static const std::string& dir = *new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(WorkDir()); });
    return pattern;
  }());
  return dir;
}

// Removes everything in the work directory.
inline void EmptyWorkDir() {
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir())) {
    std::filesystem::remove_all(entry.path());
  }
}

inline void PutFile(const std::string& name, std::string_view bytes) {
  std::filesystem::path path = std::filesystem::path(WorkDir()) / name;
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// The POSIX file layer rooted at the work directory, the program in it, a
// fixed clock, and PROBOARD naming its SYS directory. Paths from the input
// stay inside the work directory: an absolute path elsewhere or one that
// climbs with ".." is "path not found", and every drive letter is the work
// directory, so no input can make the program touch a file of the machine.
class FuzzEnv final : public EnvWrapper {
 public:
  FuzzEnv() : EnvWrapper(nullptr), system_(NewPosixEnv(WorkDir() + "/quillet", WorkDir())) {
    SetTarget(system_.get());
    SetDrives({});
  }

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (!Inside(path)) return kPathNotFound;
    return EnvWrapper::Open(path, mode, file);
  }
  Code Rename(const std::string& from, const std::string& to) override {
    if (!Inside(from) || !Inside(to)) return kPathNotFound;
    return EnvWrapper::Rename(from, to);
  }
  Code Replace(const std::string& from, const std::string& to) override {
    if (!Inside(from) || !Inside(to)) return kPathNotFound;
    return EnvWrapper::Replace(from, to);
  }
  Code Link(const std::string& from, const std::string& to) override {
    if (!Inside(from) || !Inside(to)) return kPathNotFound;
    return EnvWrapper::Link(from, to);
  }
  Code Delete(const std::string& path) override {
    if (!Inside(path)) return kPathNotFound;
    return EnvWrapper::Delete(path);
  }
  Code SyncDirOf(const std::string& path) override {
    if (!Inside(path)) return kPathNotFound;
    return EnvWrapper::SyncDirOf(path);
  }
  void SetDrives(const DriveMap&) override {
    DriveMap all;
    for (char c = 'A'; c <= 'Z'; ++c) all[c] = WorkDir();
    EnvWrapper::SetDrives(all);
  }
  LocalTime Now() override { return {1996, 3, 5, 14, 3, 9}; }
  std::vector<std::string> Environment() override { return environment; }
  std::string ProgramPath() override { return WorkDir() + "/quillet"; }

  std::vector<std::string> environment{"PATH=/usr/bin", "PROBOARD=SYS"};

 private:
  static bool Inside(std::string_view path) {
    if (path.find("..") != std::string_view::npos) return false;
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) return true;
    const std::string& root = WorkDir();
    return path.substr(0, root.size()) == root && path.size() > root.size() &&
           path[root.size()] == '/';
  }

  std::unique_ptr<Env> system_;
};

// Cuts `data` at each "\n----\n": the files of one input.
inline std::vector<std::string_view> Pieces(std::string_view data) {
  constexpr std::string_view kCut = "\n----\n";
  std::vector<std::string_view> out;
  while (true) {
    size_t at = data.find(kCut);
    if (at == std::string_view::npos) break;
    out.push_back(data.substr(0, at));
    data.remove_prefix(at + kCut.size());
  }
  out.push_back(data);
  return out;
}

}  // namespace quillet::fuzzing

#endif  // QUILLET_FUZZ_FUZZ_ENV_H_
