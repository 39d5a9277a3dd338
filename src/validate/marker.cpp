#include "validate/marker.h"

#include <memory>
#include <string>
#include <vector>

#include "host/host_dirs.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

// A marker is a few dozen bytes; more than this is not ours to read.
constexpr size_t kMarkerReadLimit = 64 * 1024;

constexpr std::string_view kHeader =
    "An unfinished Quillet pass. The backups named below are complete;\r\n"
    "the next pass keeps them. Do not delete this file by hand.\r\n";

std::string MarkerPath(const HostDirs& dirs) {
  return dirs.UserDir() + std::string(kMarkerName);
}

// Reads the marker's first bytes; false when there is none.
bool ReadMarker(Env& env, const HostDirs& dirs, std::string* content) {
  std::unique_ptr<File> file;
  Code code = env.Open(MarkerPath(dirs), OpenMode::kReadOnly, &file);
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

// Calls `line` with every line of `content` that has its line end, without
// it: a last line that a crash or a full disk cut short says nothing, so a
// marker cut in its header or first line (its first write met a full disk)
// claims nothing.
template <typename F>
void ForEachLine(std::string_view content, F&& line) {
  for (;;) {
    size_t lf = content.find('\n');
    if (lf == std::string_view::npos) break;
    std::string_view text = content.substr(0, lf);
    // A crash between a line's CR and LF leaves a CR that the next line
    // written begins with another: both are the line's end.
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
    content.remove_prefix(lf + 1);
  }
}

// Whether `backup` is there, in any spelling: a claim on a backup that is
// gone (put back under its live name) counts for nothing.
bool BackupThere(Env& env, const HostDirs& dirs, std::string_view backup) {
  std::vector<std::string> names;
  FailIf(env.Spellings(dirs.UserDir() + std::string(backup), &names));
  return !names.empty();
}

// Whether `line` speaks of `backup`, and what it says: true for complete.
void Read(std::string_view line, std::string_view backup, bool* complete) {
  if (line == backup) *complete = true;
  if (line.substr(0, kRestoredPrefix.size()) == kRestoredPrefix &&
      line.substr(kRestoredPrefix.size()) == backup) {
    *complete = false;
  }
}

// Appends `text` as a line of its own to the marker (creating it with its
// header when it does not exist, with `access` where given) and hands it to
// the disk.
Code AppendLine(Env& env, const std::string& path, PassMarker& m, std::string_view text,
                const FileAccess* access = nullptr) {
  // One that claims nothing is replaced by a fresh one.
  std::string line = m.exists ? "" : std::string(kHeader);
  // A marker that a crash cut inside a line gets a fresh line first, so the
  // text stands on a line of its own.
  if (m.exists && !m.endsInLineEnd) line = "\r\n";
  line += text;
  line += "\r\n";
  std::unique_ptr<File> file;
  Code code = env.Open(path, m.exists ? OpenMode::kAppend : OpenMode::kCreate, &file);
  if (code != kOk) return code;
  bool created = !m.exists;
  m.exists = true;
  m.endsInLineEnd = false;
  if (created && access != nullptr) {
    // Only the bits of who may read and write: a set-id bit has no place on
    // the marker. An owner the process may not give away stays its own.
    FileAccess bits = *access;
    bits.mode &= 0777;
    bool ownerKept = true;
    code = file->SetAccess(bits, &ownerKept);
  }
  if (code == kOk) code = file->Write(line.data(), line.size());
  if (code == kOk) code = file->Sync();
  Code closed = file->Close();
  if (code == kOk) code = closed;
  if (code == kOk && created) code = env.SyncDirOf(path);
  if (code == kOk) m.endsInLineEnd = true;
  return code;
}

}  // namespace

PassMarker FindMarker(Env& env, const HostDirs& dirs) {
  PassMarker m;
  std::string content;
  if (!ReadMarker(env, dirs, &content)) return m;
  // One that claims nothing is as good as none: the first claim of this
  // pass makes a fresh one over it, and its undo removes it.
  PassMarker none;
  none.found = true;
  bool done = false;
  ForEachLine(content, [&](std::string_view line) {
    if (line == kPassDoneLine) done = true;
    Read(line, kUsersBackupName, &m.usersKept);
    Read(line, kExtBackupName, &m.extKept);
  });
  // A finished pass's marker.
  if (done) return none;
  if (m.usersKept) m.usersKept = BackupThere(env, dirs, kUsersBackupName);
  if (m.extKept) m.extKept = BackupThere(env, dirs, kExtBackupName);
  if (!m.usersKept && !m.extKept) return none;
  m.exists = m.found = true;
  m.endsInLineEnd = content.empty() || content.back() == '\n';
  return m;
}

std::string ResumeMessage(const PassMarker& m) {
  std::string kept;
  if (m.usersKept) kept = std::string(kUsersBackupName);
  if (m.extKept) {
    if (!kept.empty()) kept += " and ";
    kept += kExtBackupName;
  }
  return "Resuming: keeping " + kept;
}

void MarkComplete(Env& env, const HostDirs& dirs, PassMarker& m, std::string_view backup,
                  const FileAccess& access) {
  // Claimed from the first try on: an append that fails part-way (its close,
  // say) may still have put the line on disk, and an undo must then take
  // the claim back before it moves the backup.
  if (backup == kUsersBackupName) m.usersKept = true;
  if (backup == kExtBackupName) m.extKept = true;
  FailIf(AppendLine(env, MarkerPath(dirs), m, backup, &access));
}

void RemoveMarker(Env& env, const HostDirs& dirs, PassMarker& m) {
  // On a line of its own, whatever state the marker was found in.
  PassMarker done;
  done.exists = true;
  done.endsInLineEnd = false;
  m.doneBegun = true;
  FailIf(AppendLine(env, MarkerPath(dirs), done, kPassDoneLine));
  FailIf(DeleteMarker(env, dirs.UserDir()));
}

Code DeleteMarker(Env& env, const std::string& dir) {
  std::string path = dir + std::string(kMarkerName);
  Code code = env.Delete(path);
  // Gone already: the pass is on disk either way.
  if (code != kOk && code != kFileNotFound) return code;
  return env.SyncDirOf(path);
}

}  // namespace quillet
