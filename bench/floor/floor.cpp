// The least work any program that behaves like Quillet must do for a board:
// copy USERS.BBS and USERSPB.BBS to new files in whole records with large
// buffers, and for each user waiting for validation open, read whole and
// close QUILLET.INI and TEMPLATE.PB once and write one log line. The pass
// is measured against this floor.
//
// Usage: floor DIR LOGFILE [--sync]
//   DIR holds USERS.BBS, USERSPB.BBS, QUILLET.INI and TEMPLATE.PB; the copies
//   go to DIR/USERS.NEW and DIR/USERSPB.NEW. --sync also hands the copies to
//   the disk before exiting, as a crash-safe pass must.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/records.h"

namespace {

constexpr size_t kBatch = 256;  // records per read: about 256 KiB of users

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  _exit(2);
}

int OpenOrDie(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) Die(path);
  return fd;
}

// Reads up to n bytes; returns how many (0 at the end).
size_t ReadFull(int fd, uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0) Die("read");
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

void WriteFull(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, buf, n);
    if (w < 0) Die("write");
    buf += w;
    n -= static_cast<size_t>(w);
  }
}

void SlurpAndClose(const std::string& path, int flags, std::vector<uint8_t>& buf) {
  int fd = OpenOrDie(path, flags);
  buf.resize(64 * 1024);
  while (ReadFull(fd, buf.data(), buf.size()) == buf.size()) {
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor DIR LOGFILE [--sync]\n");
    return 2;
  }
  std::string dir = argv[1];
  bool sync = argc > 3 && std::strcmp(argv[3], "--sync") == 0;
  int users = OpenOrDie(dir + "/USERS.BBS", O_RDWR);
  int exts = OpenOrDie(dir + "/USERSPB.BBS", O_RDWR);
  int usersNew = OpenOrDie(dir + "/USERS.NEW", O_WRONLY | O_CREAT | O_TRUNC);
  int extsNew = OpenOrDie(dir + "/USERSPB.NEW", O_WRONLY | O_CREAT | O_TRUNC);
  int log = OpenOrDie(argv[2], O_WRONLY | O_CREAT | O_APPEND);

  std::vector<uint8_t> ubuf(kBatch * quillet::kUserRecordSize);
  std::vector<uint8_t> xbuf(kBatch * quillet::kExtUserRecordSize);
  std::vector<uint8_t> scratch;
  const std::string ini = dir + "/QUILLET.INI";
  const std::string templates = dir + "/TEMPLATE.PB";
  for (;;) {
    size_t n = ReadFull(users, ubuf.data(), ubuf.size()) / quillet::kUserRecordSize;
    if (n == 0) break;
    size_t xn = ReadFull(exts, xbuf.data(), n * quillet::kExtUserRecordSize);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* rec = ubuf.data() + i * quillet::kUserRecordSize;
      const uint8_t* expiry = rec + quillet::user::kExpiryDate;
      const uint8_t* comment = rec + quillet::user::kComment;
      bool waiting = expiry[0] == 8 && std::memcmp(expiry + 1, "00-00-00", 8) == 0 &&
                     !(comment[0] > 0 && comment[1] == '~');
      if (!waiting) continue;
      // The host's record files are opened asking for read and write
      // access, as the DOS program did; the settings file for reading.
      SlurpAndClose(ini, O_RDONLY, scratch);
      SlurpAndClose(templates, O_RDWR, scratch);
      char line[128];
      int len = std::snprintf(line, sizeof line, "* 05 Mar 14:03:09 QLET  Validated user %zu\r\n", i);
      WriteFull(log, reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(len));
    }
    WriteFull(usersNew, ubuf.data(), n * quillet::kUserRecordSize);
    WriteFull(extsNew, xbuf.data(), xn);
  }
  if (sync) {
    fsync(usersNew);
    fsync(extsNew);
  }
  close(users);
  close(exts);
  close(usersNew);
  close(extsNew);
  close(log);
  return 0;
}
