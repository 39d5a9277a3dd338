#include "settings/ini_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/end.h"

namespace quillet {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr size_t kMaxLine = 255;

// Only the blank is trimmed; a tab is an ordinary character.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads the whole file; a read failure is fatal.
size_t ReadAll(File& file, IoBuffer& content) {
  // The length known from the open is asked for in one read, which then
  // needs no second read to meet the end: the file is read as it was when
  // it was opened.
  uint64_t length = 0;
  FailIf(file.Size(&length));
  if (length > 0) {
    content.resize(static_cast<size_t>(length));
    size_t got = 0;
    FailIf(file.Read(content.data(), content.size(), &got));
    return got;
  }
  // No length known: read on to the end.
  content.resize(4096);
  size_t have = 0;
  for (;;) {
    if (have == content.size()) {
      IoBuffer larger;
      larger.resize(content.size() * 2);
      std::memcpy(larger.data(), content.data(), have);
      content = std::move(larger);
    }
    size_t asked = content.size() - have;
    size_t got = 0;
    FailIf(file.Read(content.data() + have, asked, &got));
    have += got;
    if (got < asked) break;
  }
  return have;
}

// The next line: up to its carriage return or line feed, the first 255
// characters kept. A line feed right after a carriage return belongs to that
// line end, so DOS text reads as it always did; a line feed alone ends a line
// too, since a file typed on today's systems has nothing else.
std::string_view NextLine(const char* data, size_t end, size_t& pos) {
  size_t start = pos;
  // The level lookup reads the file for every waiting user: the line end is
  // looked for by memchr, a stretch at a time, so that neither a file of
  // CRs alone nor one of LFs alone is scanned again for every line.
  constexpr size_t kStretch = 256;
  size_t stop = start;
  while (stop < end) {
    const char* p = data + stop;
    size_t n = std::min(end - stop, kStretch);
    const void* cr = std::memchr(p, kCR, n);
    size_t before = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : n;
    if (const void* lf = std::memchr(p, kLF, before)) {
      stop += static_cast<size_t>(static_cast<const char*>(lf) - p);
      break;
    }
    stop += before;
    if (cr != nullptr) break;
  }
  std::string_view line(data + start, std::min(stop - start, kMaxLine));
  pos = stop;
  if (pos < end) {
    bool cr = data[pos] == kCR;
    ++pos;  // the carriage return or the line feed
    if (cr && pos < end && data[pos] == kLF) ++pos;
  }
  return line;
}

}  // namespace

void IniFile::SplitKeyLine(std::string_view line) {
  // One scan finds the first blank and the first "=": lines are short, and
  // the level lookup reads every line of the file for every validated user.
  size_t blank = std::string_view::npos, eq = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '=') {
      eq = i;
      break;
    }
    if (c == ' ' && blank == std::string_view::npos) blank = i;
  }
  std::string_view key;
  if (line.front() == '"') {
    std::string_view rest = line.substr(1);
    key = rest.substr(0, rest.find('"'));
  } else {
    // The blank may come after the "=": look on from there.
    if (blank == std::string_view::npos && eq != std::string_view::npos) blank = line.find(' ', eq);
    key = line.substr(0, blank);
  }
  Key.assignUpper(key);

  if (eq == std::string_view::npos) {
    Value.clear();
    return;
  }
  std::string_view value = line.substr(eq + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.empty() && value.front() == '"') {
    // The first and the last character go, whatever the last one is.
    value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
  }
  Value.assign(value);
}

void IniOpen(IniFile& ini, const std::string& name) {
  ini.file_.reset();
  ini.contentLength_ = 0;
  ini.pos_ = 0;
  std::unique_ptr<File> file;
  FailIf(ini.env_.Open(name, OpenMode::kReadLinked, &file));
  ini.file_ = std::move(file);
  ini.Closed = false;
  ini.contentLength_ = ReadAll(*ini.file_, ini.content_);
  // Nothing after a Ctrl-Z is ever read.
  if (const void* eof = std::memchr(ini.content_.data(), kCtrlZ, ini.contentLength_)) {
    ini.contentLength_ =
        static_cast<size_t>(static_cast<const uint8_t*>(eof) - ini.content_.data());
  }
  static constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  ini.byteOrderMark_ = ini.contentLength_ >= sizeof kByteOrderMark &&
                       std::memcmp(ini.content_.data(), kByteOrderMark, sizeof kByteOrderMark) == 0;
  if (ini.byteOrderMark_) ini.pos_ = sizeof kByteOrderMark;
}

bool IniNext(IniFile& ini) {
  if (ini.file_ == nullptr) return false;
  // Held in locals: the entry's texts are written through char pointers,
  // which could otherwise stand for any of the reader's fields.
  const char* const data = reinterpret_cast<const char*>(ini.content_.data());
  const size_t end = ini.contentLength_;
  size_t pos = ini.pos_;
  while (pos < end) {
    std::string_view line = TrimBlanks(NextLine(data, end, pos));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Loses its first and its last character, a "]" or not.
      ini.Section.assignUpper(line.size() >= 2 ? line.substr(1, line.size() - 2)
                                               : std::string_view());
      continue;
    }
    ini.pos_ = pos;
    ini.SplitKeyLine(line);
    return true;
  }
  ini.pos_ = pos;
  IniClose(ini);
  return false;
}

void IniClose(IniFile& ini) {
  std::unique_ptr<File> file = std::move(ini.file_);
  // The room is kept for the next open (the level lookup opens the file for
  // every validated user); the bytes are no longer part of the reader.
  ini.content_.used = 0;
  ini.contentLength_ = 0;
  ini.pos_ = 0;
  ini.Closed = true;
  if (file != nullptr) FailIf(file->Close());
}

}  // namespace quillet
