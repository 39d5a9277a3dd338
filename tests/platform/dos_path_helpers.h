#ifndef QUILLET_TESTS_PLATFORM_DOS_PATH_HELPERS_H_
#define QUILLET_TESTS_PLATFORM_DOS_PATH_HELPERS_H_

// Small helpers of the platform tests that open files by DOS paths.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::platform_tests {

// The open's code, and the file's bytes when it opened.
struct Slurped {
  Code code = kOk;
  std::string bytes;
};

// Opens `path` read-only through `env` and reads all of it.
inline Slurped Slurp(Env& env, const std::string& path) {
  Slurped s;
  std::unique_ptr<File> file;
  s.code = env.Open(path, OpenMode::kReadOnly, &file);
  if (s.code != kOk) return s;
  char buf[256];
  size_t got = 0;
  while (file->Read(buf, sizeof buf, &got) == kOk && got > 0) s.bytes.append(buf, got);
  return s;
}

// Creates `path` through `env` holding `bytes`.
inline Code CreateWith(Env& env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> file;
  if (Code code = env.Open(path, OpenMode::kCreate, &file)) return code;
  if (Code code = file->Write(bytes.data(), bytes.size())) return code;
  return file->Close();
}

// The names in native directory `dir`, sorted.
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A path that names `rel` (backslashes) in native directory `dir` through a
// drive letter: on Windows the directory's own drive (drive letters are the
// system's), elsewhere drive C, which is mapped to `dir` (replacing `env`'s
// drive table).
inline std::string OnDrive(Env& env, const std::string& dir, const std::string& rel) {
#ifdef _WIN32
  (void)env;
  return dir + "\\" + rel;
#else
  env.SetDrives({{'C', dir}});
  return "C:\\" + rel;
#endif
}

}  // namespace quillet::platform_tests

#endif  // QUILLET_TESTS_PLATFORM_DOS_PATH_HELPERS_H_
