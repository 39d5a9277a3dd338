#ifndef QUILLET_TOOLS_BBSFILE_DISCARD_ENV_H_
#define QUILLET_TOOLS_BBSFILE_DISCARD_ENV_H_

// The scratch layer of a run whose written bytes nobody reads: files keep
// their names and lengths, and nothing else. Reads give zeros. It lets
// check run the whole pass over an overlay without the room or the time a
// copy of the board would take.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

class DiscardEnv final : public Env {
 public:
  struct Blob {
    uint64_t size = 0;
    uint64_t index = 0;
  };

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string&) override { return kOk; }
  void SetDrives(const DriveMap&) override {}
  LocalTime Now() override { return {}; }
  std::vector<std::string> Environment() override { return {}; }
  std::string ProgramPath() override { return {}; }
  Code Spellings(const std::string& path, std::vector<std::string>* names) override;
  Code Inspect(const std::string& path, EntryInfo* info) override;

 private:
  std::map<std::string, std::shared_ptr<Blob>> names_;
  uint64_t made_ = 0;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_DISCARD_ENV_H_
