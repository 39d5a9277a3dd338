#ifndef QUILLET_TESTS_SUPPORT_DIR_SNAPSHOT_H_
#define QUILLET_TESTS_SUPPORT_DIR_SNAPSHOT_H_

// What a directory holds, taken to compare with it later: each name with
// what it is, a file by its bytes, anything else by a mark ("<fifo>",
// "<link to TARGET>", "<directory>", "<other>").

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillet::testing {

using DirSnapshot = std::map<std::string, std::string>;

struct SnapshotOptions {
  // Names in the directory not looked at (the program's link, what a shell
  // wrote there).
  std::set<std::string> skip;
  // The entries of its subdirectories too, by their paths below it.
  bool below = false;
  // Each entry's mode and modification time as well: a file written again
  // with the same bytes, or given other rights, is a change.
  bool modesAndTimes = false;
};

// Every entry below the directory with its mode and time: for a directory
// that nothing may touch at all.
inline const SnapshotOptions kEveryEntry = [] {
  SnapshotOptions o;
  o.below = true;
  o.modesAndTimes = true;
  return o;
}();

DirSnapshot Snapshot(const std::string& dir, const SnapshotOptions& options = {});

// The names whose entry differs between two snapshots: gone, new or other.
// A lock file that a pass made, empty, where there was none is no change
// of the board: a pass takes its lock before it looks at the user files.
std::vector<std::string> ChangedNames(const DirSnapshot& before, DirSnapshot after);

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_DIR_SNAPSHOT_H_
