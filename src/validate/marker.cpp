#include "validate/marker.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

namespace {

// A marker is a few hundred bytes; more than this is not ours to read.
constexpr size_t kMarkerReadLimit = 64 * 1024;

constexpr std::string_view kHeader =
    "A Quillet pass putting its new user files in place; the next pass\r\n"
    "finishes it. Do not delete this file by hand.\r\n";
constexpr std::string_view kCommitLine = "COMMIT";

// The previous version's lines: a backup's name alone claims it complete,
// "RESTORED " and the name takes the claim back, and the last line of a
// pass that finished says its marker claims nothing.
constexpr std::string_view kLegacyDone = "PASS COMPLETE";
constexpr std::string_view kLegacyRestored = "RESTORED ";

std::string MarkerPath(const std::string& dir) {
  return dir + std::string(kMarkerName);
}

// Reads the marker's first bytes; false when there is none.
bool ReadMarker(Env& env, const std::string& dir, std::string* content) {
  std::unique_ptr<File> file;
  Code code = env.Open(MarkerPath(dir), OpenMode::kReadOnly, &file);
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

// The lines of `content` that have their line end, without it: a last line
// that a crash cut short says nothing.
std::vector<std::string_view> WholeLines(std::string_view content) {
  std::vector<std::string_view> lines;
  for (;;) {
    size_t lf = content.find('\n');
    if (lf == std::string_view::npos) break;
    std::string_view text = content.substr(0, lf);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back(text);
    content.remove_prefix(lf + 1);
  }
  return lines;
}

const char* WayName(PlaceWay way) {
  switch (way) {
    case PlaceWay::kLink:
      return "LINK";
    case PlaceWay::kRename:
      return "RENAME";
    case PlaceWay::kNoLive:
      return "NOLIVE";
  }
  return "?";
}

void AppendStamp(std::string& out, const FileStamp& s) {
  out += ' ' + std::to_string(s.id.volume) + ' ' + std::to_string(s.id.index) + ' ' +
         std::to_string(s.size) + ' ' + std::to_string(s.modified) + ' ' +
         std::to_string(s.changed);
}

std::string FileLine(std::string_view live, const MarkedFile& f) {
  std::string line(live);
  line += ' ';
  line += WayName(f.way);
  AppendStamp(line, f.old);
  AppendStamp(line, f.fresh);
  return line;
}

// Takes the next blank-separated number of `text`; false when there is none.
template <typename T>
bool TakeNumber(std::string_view& text, T* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool TakeStamp(std::string_view& text, FileStamp* s) {
  s->id.known = true;
  return TakeNumber(text, &s->id.volume) && TakeNumber(text, &s->id.index) &&
         TakeNumber(text, &s->size) && TakeNumber(text, &s->modified) &&
         TakeNumber(text, &s->changed);
}

// Reads the line of user file `live`; false when `line` is not one whole.
bool ReadFileLine(std::string_view line, std::string_view live, MarkedFile* f) {
  if (line.substr(0, live.size()) != live || line.size() <= live.size() ||
      line[live.size()] != ' ') {
    return false;
  }
  std::string_view rest = line.substr(live.size() + 1);
  bool known = false;
  for (PlaceWay way : {PlaceWay::kLink, PlaceWay::kRename, PlaceWay::kNoLive}) {
    std::string_view name = WayName(way);
    if (rest.substr(0, name.size()) == name && rest.size() > name.size() &&
        rest[name.size()] == ' ') {
      f->way = way;
      rest.remove_prefix(name.size());
      known = true;
    }
  }
  return known && TakeStamp(rest, &f->old) && TakeStamp(rest, &f->fresh) && rest.empty();
}

// Whether `backup` is there, in any spelling: a claim of the previous
// version on a backup that is gone (put back under its live name) counts for
// nothing.
bool BackupThere(Env& env, const std::string& dir, std::string_view backup) {
  std::vector<std::string> names;
  FailIf(env.Spellings(dir + std::string(backup), &names));
  return !names.empty();
}

void ReadLegacy(Env& env, const std::string& dir, const std::vector<std::string_view>& lines,
                PassMarker* m) {
  bool done = false;
  for (std::string_view line : lines) {
    if (line == kLegacyDone) done = true;
    for (auto [backup, claim] : {std::pair{kUsersFile.backup, &m->legacyUsers},
                                 std::pair{kExtFile.backup, &m->legacyExt}}) {
      if (line == backup) *claim = true;
      if (line.substr(0, kLegacyRestored.size()) == kLegacyRestored &&
          line.substr(kLegacyRestored.size()) == backup) {
        *claim = false;
      }
    }
  }
  if (done) m->legacyUsers = m->legacyExt = false;
  if (m->legacyUsers) m->legacyUsers = BackupThere(env, dir, kUsersFile.backup);
  if (m->legacyExt) m->legacyExt = BackupThere(env, dir, kExtFile.backup);
}

}  // namespace

PassMarker FindMarker(Env& env, const std::string& dir) {
  PassMarker m;
  std::string content;
  if (!ReadMarker(env, dir, &content)) return m;
  m.found = true;
  std::vector<std::string_view> lines = WholeLines(content);
  bool users = false, ext = false, commit = false;
  for (std::string_view line : lines) {
    users = users || ReadFileLine(line, kUsersFile.live, &m.users);
    ext = ext || ReadFileLine(line, kExtFile.live, &m.ext);
    commit = commit || line == kCommitLine;
  }
  m.committed = users && ext && commit;
  if (!m.committed && !users && !ext) ReadLegacy(env, dir, lines, &m);
  return m;
}

Code WriteMarker(Env& env, const std::string& dir, const MarkedFile& users, const MarkedFile& ext,
                 const FileAccess& access) {
  std::string text(kHeader);
  text += FileLine(kUsersFile.live, users) + "\r\n";
  text += FileLine(kExtFile.live, ext) + "\r\n";
  text += std::string(kCommitLine) + "\r\n";
  std::string path = MarkerPath(dir);
  std::unique_ptr<File> file;
  Code code = env.Open(path, OpenMode::kCreateNew, &file);
  if (code != kOk) return code;
  // Only the bits of who may read and write: a set-id bit has no place on
  // the marker. An owner the process may not give away stays its own.
  FileAccess bits = access;
  bits.mode &= 0777;
  bool ownerKept = true;
  code = file->SetAccess(bits, &ownerKept);
  if (code == kOk) code = file->Write(text.data(), text.size());
  if (code == kOk) code = file->Sync();
  Code closed = file->Close();
  if (code == kOk) code = closed;
  if (code == kOk) code = env.SyncDirOf(path);
  return code;
}

Code DeleteMarker(Env& env, const std::string& dir) {
  std::string path = MarkerPath(dir);
  Code code = env.Delete(path);
  // Gone already: the pass is on disk either way.
  if (code != kOk && code != kFileNotFound) return code;
  return env.SyncDirOf(path);
}

}  // namespace quillet
