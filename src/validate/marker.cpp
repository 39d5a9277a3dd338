#include "validate/marker.h"

#include <memory>
#include <string>
#include <vector>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "platform/env.h"
#include "run/program.h"

namespace quillet {

namespace {

// A marker is a few dozen bytes; more than this is not ours to read.
constexpr size_t kMarkerReadLimit = 64 * 1024;

constexpr std::string_view kHeader =
    "An unfinished Quillet pass. The backups named below are complete;\r\n"
    "the next pass keeps them. Do not delete this file by hand.\r\n";

std::string MarkerPath(Program& p) {
  return UserDir(p) + std::string(kMarkerName);
}

// Reads the marker's first bytes; false when there is none.
bool ReadMarker(Program& p, std::string* content) {
  std::unique_ptr<File> file;
  Code code = p.env.Open(MarkerPath(p), OpenMode::kReadOnly, &file);
  if (code == kFileNotFound || code == kPathNotFound) return false;
  FailIf(code);
  std::vector<char> buf(kMarkerReadLimit);
  size_t have = 0;
  while (have < buf.size()) {
    size_t got = 0;
    FailIf(file->Read(buf.data() + have, buf.size() - have, &got));
    if (got == 0) break;
    have += got;
  }
  FailIf(file->Close());
  content->assign(buf.data(), have);
  return true;
}

// True when one whole line of `content` is exactly `name`.
bool HasLine(std::string_view content, std::string_view name) {
  while (!content.empty()) {
    size_t lf = content.find('\n');
    std::string_view line = content.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == name) return true;
    if (lf == std::string_view::npos) break;
    content.remove_prefix(lf + 1);
  }
  return false;
}

}  // namespace

PassMarker StartMarker(Program& p) {
  PassMarker m;
  std::string content;
  if (ReadMarker(p, &content) && !HasLine(content, kPassDoneLine)) {
    m.found = true;
    m.usersKept = HasLine(content, kUsersBackupName);
    m.extKept = HasLine(content, kExtBackupName);
    m.endsInLineEnd = content.empty() || content.back() == '\n';
    return m;
  }
  std::string path = MarkerPath(p);
  std::unique_ptr<File> file;
  FailIf(p.env.Open(path, OpenMode::kCreate, &file));
  FailIf(file->Write(kHeader.data(), kHeader.size()));
  FailIf(file->Sync());
  FailIf(file->Close());
  FailIf(p.env.SyncDirOf(path));
  return m;
}

void MarkComplete(Program& p, PassMarker& m, std::string_view backup) {
  // A marker that a crash cut inside a line gets a fresh line first, so the
  // name stands on a line of its own.
  std::string line = m.endsInLineEnd ? "" : "\r\n";
  line += backup;
  line += "\r\n";
  std::unique_ptr<File> file;
  FailIf(p.env.Open(MarkerPath(p), OpenMode::kAppend, &file));
  FailIf(file->Write(line.data(), line.size()));
  FailIf(file->Sync());
  FailIf(file->Close());
  m.endsInLineEnd = true;
}

void RemoveMarker(Program& p) {
  // On a line of its own, whatever state the marker was found in.
  PassMarker done;
  done.endsInLineEnd = false;
  MarkComplete(p, done, kPassDoneLine);
  std::string path = MarkerPath(p);
  Code code = p.env.Delete(path);
  // Gone already: the pass is on disk either way.
  if (code != kFileNotFound) FailIf(code);
  FailIf(p.env.SyncDirOf(path));
}

}  // namespace quillet
