// bbsfile history over the journal real passes wrote: three passes that
// validated users with code page 437 letters in their names, read back by
// a script's rows and compared with the users each pass really changed; a
// pass that failed on a full disk, which leaves no entry; and a pass killed
// while it wrote, which stays unfinished until the next run.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/records.h"
#include "platform/cp437.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/pass_files.h"
#include "support/spawn.h"
#endif

namespace quillet::testing {
namespace {

// A user as history names it: record number and name (UTF-8).
using Who = std::pair<std::string, std::string>;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> Columns(const std::string& row) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
    columns.push_back(row.substr(start, tab - start));
  }
  columns.push_back(row.substr(start));
  return columns;
}

// The rows of `bbsfile history ... --format=tsv`, its heading left out.
std::vector<std::vector<std::string>> Rows(const MadeBoard& b, std::vector<std::string> options) {
  options.insert(options.begin(), {"history", b.dir, "--format=tsv"});
  CommandResult r = b.Bbsfile(options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = Lines(r.out);
  for (size_t i = 1; i < lines.size(); ++i) rows.push_back(Columns(lines[i]));
  return rows;
}

// The users a pass validated, as a script reads them from its rows.
std::set<Who> PassUsers(const MadeBoard& b, int pass) {
  std::set<Who> users;
  for (const auto& row : Rows(b, {"--pass", std::to_string(pass)})) {
    EXPECT_EQ(row.size(), 10u);
    if (row.size() == 10 && row[3] == "pass") users.insert({row[4], row[5]});
  }
  return users;
}

// The list's rows as entry, kind, users and state.
std::vector<std::vector<std::string>> Entries(const MadeBoard& b) {
  std::vector<std::vector<std::string>> entries;
  for (const auto& row : Rows(b, {})) {
    EXPECT_EQ(row.size(), 9u);
    if (row.size() == 9) entries.push_back({row[0], row[3], row[5], row[8]});
  }
  return entries;
}

// Users made to wait at level 5 (NEWUSER), each under the name given.
void MakeWait(const std::string& dir, const std::vector<std::pair<size_t, std::string>>& users) {
  std::vector<UserRecord> all = ReadRecords<UserRecord>(dir + "/USERS.BBS");
  for (const auto& [i, name] : users) {
    user::SetName(all.at(i), name);
    user::SetLevel(all.at(i), 5);
    user::SetExpiryDate(all.at(i), "00-00-00");
    user::SetComment(all.at(i), "");
  }
  WriteFile(dir + "/USERS.BBS", Bytes(all));
}

// The users the last pass changed: its backup against the live file.
std::set<Who> Changed(const std::string& dir) {
  std::vector<UserRecord> was = ReadRecords<UserRecord>(dir + "/USERS.BAK");
  std::vector<UserRecord> now = ReadRecords<UserRecord>(dir + "/USERS.BBS");
  std::set<Who> changed;
  for (size_t i = 0; i < was.size() && i < now.size(); ++i) {
    if (was[i] != now[i]) changed.insert({std::to_string(i + 1), Cp437ToUtf8(user::Name(now[i]))});
  }
  return changed;
}

class HistoryOfPasses : public CommandTest {};

TEST_F(HistoryOfPasses, ThreePassesReadBackAsTheUsersTheyValidated) {
  MadeBoard b(BoardRecipe().Users(60).Seed(5).Eligible("0").NoOriginals());
  // ö 0x94, ü 0x81, Ä 0x8E, Ö 0x99, é 0x82, ñ 0xA4.
  const std::vector<std::vector<std::pair<size_t, std::string>>> nights = {
      {{2, "J\x94rg M\x81ller"},
       {9,
        "\x8Enne \x99"
        "berg"},
       {17, "Plain Ann"}},
      {{4, "Ren\x82 Pe\xA4\x61"}, {30, "Bob Stone"}},
      {{11, "Zo\x82 Fran\x87ois"}, {40, "\x99laf M\x81ller"}, {55, "Carl Price"}},
  };
  std::vector<std::set<Who>> validated;
  for (const auto& night : nights) {
    MakeWait(b.dir, night);
    CommandResult r = b.Quillet({"V"});
    ASSERT_EQ(r.status, 0) << r.out;
    validated.push_back(Changed(b.dir));
    ASSERT_EQ(validated.back().size(), night.size());
  }
  EXPECT_EQ(validated[0].count({"3", "Jörg Müller"}), 1u);

  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    EXPECT_EQ(PassUsers(b, pass), validated[static_cast<size_t>(pass - 1)]);
  }
  EXPECT_EQ(PassUsers(b, 3), validated[2]) << "--pass last";
  EXPECT_EQ(Entries(b), (std::vector<std::vector<std::string>>{{"3", "pass", "3", "done"},
                                                               {"2", "pass", "2", "done"},
                                                               {"1", "pass", "3", "done"}}));
  // One user over every pass, by a name in other case.
  CommandResult jorg = b.Bbsfile({"history", b.dir, "--user", "jÖrg mÜller"});
  ASSERT_EQ(jorg.status, 0) << jorg.err;
  std::vector<std::string> lines = Lines(jorg.out);
  ASSERT_EQ(lines.size(), 2u) << jorg.out;
  EXPECT_EQ(lines[1].rfind("   1  ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("  pass  #3  Jörg Müller  NEWUSER  "), std::string::npos) << lines[1];
}

#ifndef _WIN32

namespace fs = std::filesystem;

// A tmpfs on a fresh directory for as long as this lives, and a file that
// takes all its room but a little.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) : path_(t_ / "disk") {
    fs::create_directories(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  void LeaveFree(uint64_t room) {
    struct statvfs s {};
    ASSERT_EQ(statvfs(path_.c_str(), &s), 0);
    uint64_t free = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    uint64_t keep = room / s.f_frsize * s.f_frsize;
    int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(free - keep)), 0);
    close(fd);
  }
  void MakeRoom() const { fs::remove(Filler()); }

 private:
  std::string Filler() const { return path_ + "/FILLER"; }
  TempDir t_;
  std::string path_;
  bool mounted_ = false;
};

// A pass that meets a full disk after it began its entry takes it away: the
// next pass that runs is entry 2, and validates the same users.
TEST_F(HistoryOfPasses, AFailedPassLeavesNoEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir t;
  SmallDisk disk("4m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  MadeBoard b(BoardRecipe()
                  .Users(300)
                  .Seed(5)
                  .Eligible("0")
                  .LogPath(t / "Q.LOG")
                  .At(disk.path() + "/pb")
                  .NoOriginals());
  MakeWait(b.dir, {{3, "J\x94rg M\x81ller"}});
  ASSERT_EQ(b.Quillet({"V"}).status, 0);
  const std::string journal = ReadFile(b.dir + "/QUILLET.JNL");

  MakeWait(b.dir, {{7,
                    "\x8Enne \x99"
                    "berg"},
                   {200, "Bob Stone"}});
  // Room for the journal's lines, not for the new user files.
  disk.LeaveFree(8192);
  CommandResult failed = b.Quillet({"V"});
  EXPECT_EQ(failed.status, 101) << failed.out;
  EXPECT_EQ(ReadFile(b.dir + "/QUILLET.JNL"), journal);
  EXPECT_EQ(Entries(b), (std::vector<std::vector<std::string>>{{"1", "pass", "1", "done"}}));

  disk.MakeRoom();
  ASSERT_EQ(b.Quillet({"V"}).status, 0);
  std::set<Who> validated = Changed(b.dir);
  EXPECT_EQ(validated, (std::set<Who>{{"8", "Änne Öberg"}, {"201", "Bob Stone"}}));
  EXPECT_EQ(PassUsers(b, 2), validated);
  EXPECT_EQ(Entries(b), (std::vector<std::vector<std::string>>{{"2", "pass", "2", "done"},
                                                               {"1", "pass", "1", "done"}}));
}

// A pass killed while it writes its new files leaves its entry without
// done: unfinished in the list, and never "last". The next run clears what
// it left, and its own pass is the one in effect.
TEST_F(HistoryOfPasses, AKilledPassIsUnfinished) {
  MadeBoard b(BoardRecipe().Users(60000).Seed(4).Eligible("0.2").NoOriginals());
  Process pid = Spawn(b.Pass(""));
  int code = 0;
  if (!WaitForNewFile(pid, b.dir, 4u << 20, &code)) {
    GTEST_SKIP() << "the pass was faster than the watch (it ended with " << code << ")";
  }
  Kill(pid);
  ASSERT_EQ(WaitFor(pid), kKilled);
  std::vector<std::vector<std::string>> killed = Entries(b);
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0][3], "unfinished");
  CommandResult list = b.Bbsfile({"history", b.dir});
  EXPECT_NE(list.out.find("  - unfinished\n"), std::string::npos) << list.out;
  CommandResult last = b.Bbsfile({"history", b.dir, "--pass", "last"});
  EXPECT_EQ(last.status, 2) << last.out;

  ASSERT_EQ(b.Quillet({"V"}).status, 0);
  std::vector<std::vector<std::string>> after = Entries(b);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0][0], "2");
  EXPECT_EQ(after[0][3], "done");
  EXPECT_EQ(after[0][2], "12000");
  EXPECT_NE(after[1][3], "done");
  EXPECT_EQ(PassUsers(b, 2).size(), 12000u);
}

#endif  // _WIN32

}  // namespace
}  // namespace quillet::testing
