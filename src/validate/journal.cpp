#include "validate/journal.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/board_names.h"
#include "log/log.h"
#include "platform/end.h"
#include "validate/journal_format.h"
#include "validate/user_links.h"

namespace quillet {

namespace {

// The user lines wait in memory up to this much before they go to the file.
constexpr size_t kBufferLimit = 256 * 1024;
constexpr size_t kTailStep = 64 * 1024;

// What the journal's last entry is: its number, and which of its closing
// lines are there.
struct Tail {
  uint64_t last = 0;  // 0: no entry
  bool sealed = false, done = false, undone = false;
  FileId users, ext;  // its new files, as its end line names them
};

Code ReadAt(File& f, uint64_t at, size_t n, std::string* out) {
  out->assign(n, '\0');
  if (Code c = f.Seek(at)) return c;
  size_t have = 0;
  while (have < n) {
    size_t got = 0;
    if (Code c = f.Read(out->data() + have, n - have, &got)) return c;
    if (got == 0) break;
    have += got;
  }
  out->resize(have);
  return kOk;
}

bool Begins(std::string_view text, size_t at, std::string_view what) {
  return text.compare(at, what.size(), what) == 0;
}

// Reads the lines of the last entry: its first line is looked for from the
// end backwards, so only the last entry is read, however long the journal.
Code ReadTail(File& f, uint64_t size, Tail* tail) {
  // The last line end: a line after it, cut short by a crash, says nothing.
  uint64_t lastLf = size;
  std::string buf;
  for (uint64_t end = size; end > 0 && lastLf == size;) {
    uint64_t lo = end - std::min<uint64_t>(kTailStep, end);
    if (Code c = ReadAt(f, lo, static_cast<size_t>(end - lo), &buf)) return c;
    size_t lf = buf.rfind('\n');
    if (lf != std::string::npos) lastLf = lo + lf;
    end = lo;
  }
  if (lastLf == size) return kOk;
  // The last line start at or before it that begins an entry; each window
  // reaches a few bytes into the one after it, so that a first line that
  // straddles two is seen whole.
  constexpr uint64_t kReach = 8;
  uint64_t start = size;
  for (uint64_t end = lastLf + 1; end > 0 && start == size;) {
    uint64_t lo = end - std::min<uint64_t>(kTailStep, end);
    uint64_t hi = std::min<uint64_t>(size, end + kReach);
    if (Code c = ReadAt(f, lo, static_cast<size_t>(hi - lo), &buf)) return c;
    for (uint64_t p = end; p-- > lo;) {
      size_t i = static_cast<size_t>(p - lo);
      bool lineStart = p == 0 || (i > 0 && buf[i - 1] == '\n');
      if (lineStart && (Begins(buf, i, "pass\t") || Begins(buf, i, "revert\t"))) {
        start = p;
        break;
      }
    }
    // A line start at `lo` itself is looked at with the window before.
    end = lo == 0 ? 0 : lo + 1;
  }
  if (start == size) return kOk;
  std::string text;
  if (Code c = ReadAt(f, start, static_cast<size_t>(lastLf + 1 - start), &text)) return c;
  std::string_view rest(text);
  bool first = true;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) break;  // cut short: says nothing
    JournalLine line = SplitJournalLine(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
    uint64_t n = 0;
    if (line.columns.empty() || !ParseNumber(line.columns[0], &n)) continue;
    if (first) {
      tail->last = n;
      first = false;
      continue;
    }
    if (n != tail->last) continue;
    if (line.kind == "end" && line.columns.size() == 4) {
      tail->sealed = true;
      tail->users = ParseFileId(line.columns[2]);
      tail->ext = ParseFileId(line.columns[3]);
    }
    if (line.kind == "done") tail->done = true;
    if (line.kind == "undone") tail->undone = true;
  }
  return kOk;
}

// Whether a new file of the entry is under its live name.
bool InPlace(Env& env, const std::string& dir, const Tail& tail) {
  const std::pair<std::string_view, const FileId*> files[] = {{kUsersName, &tail.users},
                                                              {kExtName, &tail.ext}};
  for (const auto& [name, id] : files) {
    EntryInfo e;
    if (!id->known || env.Inspect(dir + std::string(name), &e) != kOk) continue;
    if (e.exists && !e.link && e.regular && e.id == *id) return true;
  }
  return false;
}

}  // namespace

void JournalWriter::Start(const std::string& dir, bool earlierTookEffect) {
  Close();
  dir_ = dir;
  begun_ = made_ = settled_ = brokenEnd_ = false;
  next_ = 1;
  const std::string path = dir + std::string(kJournalName);
  Code code = env_.Open(path, OpenMode::kReadWrite, &file_);
  // A directory that cannot be reached is the failure of the user files'
  // open, which says so.
  if (code == kFileNotFound || code == kPathNotFound) return;
  FailIfLinked(env_, log_, dir, kJournalName, code);
  FailIf(file_->Size(&size_));
  if (size_ == 0) return;
  std::string head;
  FailIf(ReadAt(*file_, 0, kJournalHead.size() + 1, &head));
  if (head != std::string(kJournalHead) + "\n") {
    // Not ours to append to: whatever it is stays as it is.
    LogWrite(log_, std::string(kJournalName) + " is no validation journal: move it away",
             kLogError);
    EndRun(kAccessDenied);
  }
  Tail tail;
  FailIf(ReadTail(*file_, size_, &tail));
  next_ = tail.last + 1;
  std::string last;
  FailIf(ReadAt(*file_, size_ - 1, 1, &last));
  brokenEnd_ = last != "\n";
  // An entry a crash left open took effect only where its marker was
  // finished: it gets its done line now, before the marker goes. One that
  // did not needs nothing: without done, an entry says no change.
  if (tail.last != 0 && !tail.done && !tail.undone && tail.sealed &&
      (earlierTookEffect || InPlace(env_, dir, tail))) {
    // The renames that put its files in place are on the disk first.
    FailIf(env_.SyncDirOf(path));
    std::string line;
    if (brokenEnd_) line += '\n';
    line.append(DoneLine(tail.last)).append("\n");
    FailIf(Append(line));
    brokenEnd_ = false;
    FailIf(file_->Sync());
  }
}

void JournalWriter::Begin(const std::string& first, const FileAccess& access) {
  const std::string path = dir_ + std::string(kJournalName);
  if (!file_) {
    Code code = env_.Open(path, OpenMode::kCreateNew, &file_);
    FailIfLinked(env_, log_, dir_, kJournalName, code);
    made_ = true;
    size_ = 0;
    // Only the bits of who may read and write, as the marker's; its owner
    // appends to it every night.
    FileAccess bits = access;
    bits.mode = (bits.mode & 0666) | 0600;
    bool ownerKept = true;
    FailIf(file_->SetAccess(bits, &ownerKept));
  }
  before_ = size_;
  if (size_ == 0) buffer_ += std::string(kJournalHead) + "\n";
  // A last line cut short by a crash gets its line end, so that this entry
  // begins a line of its own.
  if (brokenEnd_) buffer_ += "\n";
  begun_ = true;
  Write(first);
}

void JournalWriter::Write(const std::string& line) {
  buffer_ += line;
  buffer_ += '\n';
  if (buffer_.size() >= kBufferLimit) FailIf(Flush());
}

void JournalWriter::Seal(uint64_t users, const FileId& usersFile, const FileId& extFile) {
  Write(EndLine(next_, users, usersFile, extFile));
  FailIf(Flush());
  FailIf(file_->Sync());
  if (made_) FailIf(env_.SyncDirOf(dir_ + std::string(kJournalName)));
}

Code JournalWriter::Done() {
  if (Code c = Append(DoneLine(next_) + "\n")) return c;
  settled_ = true;
  return file_->Sync();
}

void JournalWriter::TakeBack() {
  if (!begun_ || settled_ || !file_) return;
  buffer_.clear();
  settled_ = true;
  if (made_) {
    (void)file_->Close();
    file_.reset();
    if (env_.Delete(dir_ + std::string(kJournalName)) == kOk) return;
    if (env_.Open(dir_ + std::string(kJournalName), OpenMode::kReadWrite, &file_) != kOk) return;
  } else if (file_->Truncate(before_) == kOk && file_->Sync() == kOk) {
    return;
  }
  // After a failed write the file may hold part of it: the line goes after.
  if (file_->Size(&size_) != kOk) return;
  std::string last;
  std::string line;
  if (size_ > 0 && ReadAt(*file_, size_ - 1, 1, &last) == kOk && last != "\n") line += '\n';
  line.append(UndoneLine(next_)).append("\n");
  if (Append(line) == kOk) (void)file_->Sync();
}

Code JournalWriter::Close() {
  buffer_.clear();
  Code code = file_ ? file_->Close() : kOk;
  file_.reset();
  return code;
}

Code JournalWriter::Flush() {
  if (buffer_.empty()) return kOk;
  Code c = Append(buffer_);
  buffer_.clear();
  return c;
}

Code JournalWriter::Append(const std::string& text) {
  if (Code c = file_->Seek(size_)) return c;
  if (Code c = file_->Write(text.data(), text.size())) return c;
  size_ += text.size();
  return kOk;
}

}  // namespace quillet
