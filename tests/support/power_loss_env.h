#ifndef QUILLET_TESTS_SUPPORT_POWER_LOSS_ENV_H_
#define QUILLET_TESTS_SUPPORT_POWER_LOSS_ENV_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::testing {

// What a power loss keeps of what was not synced. A disk may lose file data
// that was never synced, directory entries (creations, renames, deletions)
// of a directory never synced since, or both; it may also keep them.
enum class Loss {
  kDropAll,      // files at their last sync, directories at theirs
  kDropData,     // directory entries kept, unsynced file data lost
  kDropEntries,  // file data kept, unsynced directory entries lost
  kKeepAll,      // everything as the processes left it
};
inline constexpr Loss kLosses[] = {Loss::kDropAll, Loss::kDropData, Loss::kDropEntries,
                                   Loss::kKeepAll};
const char* LossName(Loss loss);

// Wraps another Env and records, per file and per directory, what was
// written, created, renamed and deleted since the last sync of that file or
// directory. LosePower() then puts the files back as a power loss at that
// moment would leave them. Each file and each name is read from the target
// the first time the program touches it; what it never touches stays as it is.
// Names are compared ignoring ASCII case, as DOS names are. The model stands
// for the disk, so syncs never reach the target.
class PowerLossEnv final : public EnvWrapper {
 public:
  explicit PowerLossEnv(Env* target) : EnvWrapper(target) {}

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  // A rename to the model: the old target's data goes when the new entry
  // reaches the disk, and comes back when it does not.
  Code Replace(const std::string& from, const std::string& to) override;
  // A second name of the same node, not on the disk until its directory
  // is synced.
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;

  // Rewrites every file and name the program touched as `loss` leaves it;
  // afterwards all of it counts as synced. Files must be closed by then.
  Code LosePower(Loss loss);

  // The contents of one file: as last synced and as the program left it.
  struct Node {
    std::string synced;
    std::string now;
  };
  // Writes of an open file, mirrored into its node.
  void Mirror(int node, uint64_t pos, const void* buf, size_t n);
  Node& node(int id) { return nodes_[static_cast<size_t>(id)]; }

 private:
  // One name of a directory: the node it names (or kNone), as of the last
  // sync of the directory and now, and the path it was first seen by.
  static constexpr int kNone = -1;
  struct Entry {
    int synced = kNone;
    int now = kNone;
    std::string path;
    bool opaque = false;  // could not be read at first sight: left alone
  };
  struct Dir {
    std::map<std::string, Entry> entries;
  };
  // The entry of `path`, read from the target on first sight.
  Entry& Touch(const std::string& path);
  Dir& DirOf(const std::string& path);

  std::map<std::string, Dir> dirs_;
  std::vector<Node> nodes_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_POWER_LOSS_ENV_H_
