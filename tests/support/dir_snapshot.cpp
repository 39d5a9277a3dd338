/*
 * Turns a directory into a map from entry name to a text that stands for the entry, and compares
 * two such maps. Snapshot starts Take at the top; Take gets the text from Kind, with ModeAndTime
 * before it when asked, and calls itself for subdirectories. Both snapshots given to ChangedNames
 * must be taken with the same options, since it compares the texts as they are.
 */
#include "support/dir_snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/test_env.h"

namespace quillet::testing {

namespace fs = std::filesystem;

namespace {

// st must describe the entry itself, not a link's target. Only regular files are read: opening a
// fifo could block.
std::string Kind(const fs::path& path, fs::file_status st) {
  if (fs::is_regular_file(st)) return ReadFile(path.string());
  if (fs::is_symlink(st)) return "<link to " + fs::read_symlink(path).string() + ">";
  if (fs::is_directory(st)) return "<directory>";
  if (fs::is_fifo(st)) return "<fifo>";
  return "<other>";
}

// The entry's mode and modification time, to the nanosecond where the
// system keeps them (of a link itself, not its target).
std::string ModeAndTime(const fs::path& path) {
#ifdef _WIN32
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  auto when = fs::last_write_time(path, ec);
  return std::to_string(static_cast<int>(st.type())) + " " +
         std::to_string(static_cast<unsigned>(st.permissions())) + " " +
         std::to_string(when.time_since_epoch().count()) + " ";
#else
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "? ";
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " ";
#endif
}

void Take(const fs::path& dir, const std::string& prefix, const SnapshotOptions& options,
          DirSnapshot* out) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // An empty prefix marks the top directory, so a skipped name is still taken in a subdirectory.
    if (prefix.empty() && options.skip.count(name)) continue;
    fs::file_status st = e.symlink_status();
    std::string what = Kind(e.path(), st);
    if (options.modesAndTimes) what = ModeAndTime(e.path()) + what;
    (*out)[prefix + name] = what;
    // By st a link to a directory is no directory, so links are not followed and cannot make a
    // loop.
    if (options.below && fs::is_directory(st)) Take(e.path(), prefix + name + "/", options, out);
  }
}

}  // namespace

DirSnapshot Snapshot(const std::string& dir, const SnapshotOptions& options) {
  DirSnapshot s;
  Take(dir, "", options, &s);
  return s;
}

std::vector<std::string> ChangedNames(const DirSnapshot& before, DirSnapshot after) {
  auto lock = after.find("QUILLET.LCK");
  if (!before.count("QUILLET.LCK") && lock != after.end() && lock->second.empty()) {
    after.erase(lock);
  }
  // Names gone or changed come first, then new ones, each group in the map's order.
  std::vector<std::string> names;
  for (const auto& [name, what] : before) {
    auto now = after.find(name);
    if (now == after.end() || now->second != what) names.push_back(name);
  }
  for (const auto& [name, what] : after) {
    if (!before.count(name)) names.push_back(name);
  }
  return names;
}

}  // namespace quillet::testing
