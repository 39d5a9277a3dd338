#include "support/board_pass.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/fs_path.h"

namespace quillet::testing {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows looks for a program in the caller's directories, not the child's:
// the path names the directory.
std::string ProgramIn(const std::string& dir) {
  return dir + "\\quillet.exe";
}
#else
std::string ProgramIn(const std::string& dir) {
  return dir + "/quillet";
}
#endif

}  // namespace

void InstallProgram(const std::string& binary, const std::string& dir) {
  std::string program = ProgramIn(dir);
  if (fs::exists(fs::symlink_status(FsPath(program)))) return;
#ifdef _WIN32
  fs::copy_file(FsPath(binary), FsPath(program));
#else
  fs::create_symlink(binary, program);
#endif
}

SpawnSpec PassSpec(const std::string& dir, const std::string& proboard, const std::string& output) {
  SpawnSpec s;
  s.argv = {ProgramIn(dir), "V"};
  s.cwd = dir;
#ifdef _WIN32
  s.environment = {"PROBOARD=" + proboard};
#else
  s.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", "PROBOARD=" + proboard};
#endif
  s.output = output;
  return s;
}

bool WaitForProgress(Process pass, const std::string& userDir, uint64_t bytes, int* code) {
  std::error_code ec;
  while (!Ended(pass, code)) {
    // The pass writes its new USERS.BBS under a name of its own.
    auto size = fs::file_size(FsPath(userDir + "/USERS.QNW"), ec);
    if (!ec && size >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return false;
}

int Today() {
  std::time_t t = std::time(nullptr);
  std::tm day{};
#ifdef _WIN32
  localtime_s(&day, &t);
#else
  gmtime_r(&t, &day);
#endif
  return day.tm_year * 1000 + day.tm_yday;
}

}  // namespace quillet::testing
