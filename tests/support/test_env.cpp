/*
 * Gives tests a directory that lasts as long as its TempDir object, plain helpers that write and
 * read whole files, and a file layer over the system's own that works in a given directory.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/fs_path.h"

namespace quillet::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp on Windows: try fresh names until one is made.
  std::random_device seed;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path dir = fs::temp_directory_path() / ("quillet-test-" + std::to_string(seed()));
    std::error_code ec;
    // False for a name already taken, which leaves path_ empty, so the loop draws another number.
    if (fs::create_directory(dir, ec)) path_ = PathText(dir);
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
#else
  std::string templ = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so templ then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  const fs::path dir = FsPath(path_);
  // Tests may leave read-only files or directories behind.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Must come before the increment, which opens this entry if it is a directory.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::path p = FsPath(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Gives "" for a file that cannot be opened, just as for an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) {
  return fs::exists(FsPath(path));
}

// The base is built before system_ exists, so it starts with a null target.
TestEnv::TestEnv(const std::string& workDir)
    : EnvWrapper(nullptr), system_(NewSystemEnv("quillet", workDir)) {
  SetTarget(system_.get());
}

}  // namespace quillet::testing
