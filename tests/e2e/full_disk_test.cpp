// The real program on a real file system that is full: a small tmpfs
// holding the board, filled up by a file of its own until only a little
// room is left. A pass that meets the full disk must end with 101 and leave
// the user files and the backups of a night before exactly as it found
// them, under the same names, with none of its own files left, so the board
// runs the day on yesterday's users; with room again the next pass is an
// ordinary one. And the two nights a sysop lives through: a failed night, a
// day on which a caller registers, a night with room, after which every
// user is there.

#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pass_files.h"
#include "host/records.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/board_pass.h"
#include "support/command.h"
#include "support/journal_effect.h"
#include "support/spawn.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// 3,000 users: 5.2 MB of user files, a pass of a fraction of a second.
const std::vector<std::string> kMake = {"--users", "3000", "--seed", "7", "--eligible", "0.33"};

// A tmpfs mounted on a fresh directory for as long as this lives.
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

  // Bytes a file may still take, and the block they are counted in.
  uint64_t Free() const {
    struct statvfs s {};
    EXPECT_EQ(statvfs(path_.c_str(), &s), 0);
    return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  }
  uint64_t Block() const {
    struct statvfs s {};
    EXPECT_EQ(statvfs(path_.c_str(), &s), 0);
    return s.f_frsize;
  }

  // Takes all room but `room` bytes (rounded down to whole blocks: a file
  // system hands out no less) with a file of real blocks; the free room.
  uint64_t LeaveFree(uint64_t room) {
    uint64_t keep = room / Block() * Block();
    uint64_t take = Free() - keep;
    int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(take)), 0);
    close(fd);
    EXPECT_EQ(Free(), keep);
    return Free();
  }
  void MakeRoom() const { fs::remove(Filler()); }

 private:
  std::string Filler() const { return path_ + "/FILLER"; }

  TempDir t_;
  std::string path_;
  bool mounted_ = false;
};

struct UserFiles {
  std::string users;
  std::string exts;
  bool operator==(const UserFiles&) const = default;
};

BoardRecipe DiskRecipe(const std::string& dir, const std::string& log) {
  BoardRecipe r = BoardRecipe(kMake).At(dir).NoOriginals();
  if (!log.empty()) r.LogPath(log);
  return r;
}

// A board made by bbsfile in `dir`, the program beside its QUILLET.INI, and
// what a full disk's nights do to it.
class DiskBoard {
 public:
  DiskBoard(const std::string& dir, const std::string& log)
      : made_(DiskRecipe(dir, log)), dir_(made_.dir) {}

  // `quillet V` to its end; its console goes to `output`.
  int Pass(const std::string& output) const { return WaitFor(Spawn(made_.Pass(output))); }

  const std::string& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // A user file or backup in the spelling the board has it in.
  std::string UserFile(const std::string& name) const {
    return File(lowerCase_ ? Lower(name) : name);
  }
  UserFiles Live() const {
    return {ReadFile(UserFile("USERS.BBS")), ReadFile(UserFile("USERSPB.BBS"))};
  }
  UserFiles Backups() const {
    return {ReadFile(UserFile("USERS.BAK")), ReadFile(UserFile("USERSPB.BAK"))};
  }

  // The user files and backups copied from DOS: in lower case, as a pass
  // then keeps them.
  void SpellInLowerCase() {
    for (const char* name : {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK"}) {
      if (FileExists(File(name))) fs::rename(File(name), File(Lower(name)));
    }
    lowerCase_ = true;
  }

  // What the board does on a day: a caller registers, and the board adds
  // the user's records at the ends of the user files (a file that is not
  // there it makes, as the board does).
  void Register(const UserRecord& user, const ExtUserRecord& ext) const {
    Append(File("USERS.BBS"), Bytes(std::vector<UserRecord>{user}));
    Append(File("USERSPB.BBS"), Bytes(std::vector<ExtUserRecord>{ext}));
  }

 private:
  static void Append(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  static std::string Lower(std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
  }

  MadeBoard made_;
  std::string dir_;
  bool lowerCase_ = false;
};

// The messages of the program's lines in `text` (console or log), without
// mark, date, time and tag: "Fatal Error: #101: Disk write error", ...
std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t tag = line.find(" QLET ");
    if (tag == std::string::npos) continue;
    std::string m = line.substr(tag + 6);
    while (!m.empty() && (m.front() == ' ')) m.erase(0, 1);
    while (!m.empty() && (m.back() == '\r' || m.back() == ' ')) m.pop_back();
    out.push_back(m);
  }
  return out;
}

// The report of a run that met the full disk: the fatal error, the last
// message, the one line of the undo, which took away the pass's new files,
// and the end line; nothing else, nothing cut. A run that met it before its
// pass `begun` has nothing to undo.
void ExpectFullDiskReport(const std::string& where, const std::string& text, bool begun) {
  SCOPED_TRACE(where);
  std::vector<std::string> m = Messages(text);
  size_t at = 0;
  while (at < m.size() && m[at] != "Fatal Error: #101: Disk write error") ++at;
  ASSERT_LT(at, m.size()) << text;
  std::vector<std::string> rest(m.begin() + static_cast<std::ptrdiff_t>(at) + 1, m.end());
  ASSERT_GE(rest.size(), 2u) << text;
  EXPECT_EQ(rest.front().rfind("Last LOG-message was: ", 0), 0u) << rest.front();
  EXPECT_EQ(rest.back(), "End.");
  std::vector<std::string> undone(rest.begin() + 1, rest.end() - 1);
  std::vector<std::string> want;
  if (begun) want.push_back("Undone: USERS.BBS and USERSPB.BBS are as they were");
  EXPECT_EQ(undone, want) << text;
}

// The log's last run (each run's lines follow an empty line).
std::string LastRun(const std::string& log) {
  size_t start = log.rfind("\r\n\r\n");
  return start == std::string::npos ? log : log.substr(start + 4);
}

// The user files that `passes` passes on days with room make of the board
// as made, after `before` has been done to it; what their journal holds in
// effect in `*journal`, where asked.
template <typename Day>
UserFiles CleanPasses(int passes, Day before, std::string* journal = nullptr) {
  TempDir t;
  DiskBoard b(t / "pb", "");
  before(b);
  for (int i = 0; i < passes; ++i) EXPECT_EQ(b.Pass(t / "out"), 0) << ReadFile(t / "out");
  if (journal) *journal = JournalEffect(ReadFile(b.File("QUILLET.JNL")));
  return b.Live();
}

struct FullDiskCase {
  const char* name;
  uint64_t room;    // bytes left free
  bool halfOfNeed;  // instead: half of what the pass writes
  bool oldBackups;  // the backups of a night before are there
  bool logOnDisk;   // the log is in the board's directory, on the full disk
  bool lowerCase;   // the user files and backups are spelled in lower case
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (!CanRunCommands()) GTEST_SKIP() << "no way to start programs here";
  }
};

TEST_P(FullDisk, APassLeavesTheBoardAsItFoundItAndTheNextWithRoomIsClean) {
  const FullDiskCase& c = GetParam();
  int day = Today();
  std::string cleanJournal;
  auto asMade = [](const DiskBoard&) {};
  UserFiles clean = CleanPasses(c.oldBackups ? 2 : 1, asMade, &cleanJournal);
  ASSERT_NE(cleanJournal, "") << "the clean passes validated nobody";
  TempDir t;
  SmallDisk disk("24m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string log = c.logOnDisk ? disk.path() + "/pb/Q.LOG" : t / "Q.LOG";
  DiskBoard b(disk.path() + "/pb", log);
  if (c.oldBackups) {
    ASSERT_EQ(b.Pass(t / "out"), 0) << ReadFile(t / "out");
  }
  if (c.lowerCase) b.SpellInLowerCase();
  UserFiles found = b.Live();
  uint64_t need = found.users.size() + found.exts.size();
  uint64_t room = disk.LeaveFree(c.halfOfNeed ? need / 2 : c.room);
  std::cout << c.name << ": " << room << " bytes free of the " << need << " the pass writes\n";
  // Every name of the board's directory, the backups of a night before
  // among them, and each one's file and bytes; the log the run writes aside.
  DirState before(b.dir(), {"quillet", "Q.LOG"});
  ASSERT_EQ(FileExists(b.UserFile("USERS.BAK")), c.oldBackups);
  ASSERT_EQ(FileExists(b.UserFile("USERSPB.BAK")), c.oldBackups);

  EXPECT_EQ(b.Pass(t / "out"), 101);
  EXPECT_EQ(before.Changes(), std::vector<std::string>{});
  // A log on a disk with no room fails at its first line, before the pass.
  ExpectFullDiskReport("console", ReadFile(t / "out"), !c.logOnDisk);
  if (!c.logOnDisk) ExpectFullDiskReport("log", LastRun(ReadFile(log)), true);

  disk.MakeRoom();
  EXPECT_EQ(b.Pass(t / "out"), 0) << ReadFile(t / "out");
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  EXPECT_TRUE(b.Live() == clean) << "not the files of a clean pass";
  EXPECT_TRUE(b.Backups() == found) << "the backups are not the files as they were";
  // The failed pass left no entry in effect: the journal holds the passes
  // with room, as the clean ones'.
  EXPECT_EQ(JournalEffect(ReadFile(b.File("QUILLET.JNL"))), cleanJournal);
  // Each name keeps its spelling; a backup that was not there, and the
  // journal, get the program's.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(b.dir())) names.insert(e.path().filename());
  const char* users = c.lowerCase ? "users.bbs" : "USERS.BBS";
  const char* exts = c.lowerCase ? "userspb.bbs" : "USERSPB.BBS";
  const char* usersBak = c.lowerCase && c.oldBackups ? "users.bak" : "USERS.BAK";
  const char* extsBak = c.lowerCase && c.oldBackups ? "userspb.bak" : "USERSPB.BAK";
  std::set<std::string> want = {"CONFIG.PRO",  "QUILLET.INI", "QUILLET.JNL", "QUILLET.LCK",
                                "TEMPLATE.PB", "quillet",     users,         exts,
                                usersBak,      extsBak};
  if (c.logOnDisk) want.insert("Q.LOG");
  EXPECT_EQ(names, want);
}

// 512 bytes free is less than a block of most file systems (a page on a
// tmpfs): as full as no room at all there, where it rounds down to 0. Old
// backups give the pass no room: they stay until its new files are whole.
// A log on the full disk gets none of the report; the console has it whole.
INSTANTIATE_TEST_SUITE_P(
    , FullDisk,
    ::testing::Values(
        FullDiskCase{"NoRoom", 0, false, false, false, false},
        FullDiskCase{"HalfAKilobyte", 512, false, false, false, false},
        FullDiskCase{"FourKilobytes", 4096, false, false, false, false},
        FullDiskCase{"SixtyFourKilobytes", 65536, false, false, false, false},
        FullDiskCase{"HalfWhatThePassWrites", 0, true, false, false, false},
        FullDiskCase{"NoRoomBesideOldBackups", 0, false, true, false, false},
        FullDiskCase{"HalfWhatThePassWritesBesideOldBackups", 0, true, true, false, false},
        FullDiskCase{"NoRoomBesideOldBackupsInLowerCase", 0, false, true, false, true},
        FullDiskCase{"NoRoomForTheLogEither", 0, false, false, true, false}),
    [](const ::testing::TestParamInfo<FullDiskCase>& row) { return std::string(row.param.name); });

// The night's story: the pass meets a full disk, the board runs the
// day on what the pass left and a caller registers, the next night has room.
TEST_F(FullDisk, TwoNightsAFailedOneADayAndOneWithRoomKeepEveryUser) {
  int day = Today();
  UserRecord caller = MakeUser(UserSpec("Dana Caller", 5), 4242);
  ExtUserRecord callerExt = MakeExt(4243);
  auto registers = [&](const DiskBoard& b) { b.Register(caller, callerExt); };
  UserFiles clean = CleanPasses(1, registers);
  TempDir t;
  SmallDisk disk("16m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  DiskBoard b(disk.path() + "/pb", t / "Q.LOG");
  UserFiles made = b.Live();

  disk.LeaveFree(0);
  EXPECT_EQ(b.Pass(t / "night1"), 101) << ReadFile(t / "night1");
  ASSERT_TRUE(b.Live() == made) << "the first night did not leave the user files as they were";

  disk.MakeRoom();
  registers(b);
  ASSERT_EQ(b.Live().users.size(), made.users.size() + kUserRecordSize);

  EXPECT_EQ(b.Pass(t / "night2"), 0) << ReadFile(t / "night2");
  if (Today() != day) GTEST_SKIP() << "the date changed during the test";
  std::vector<UserRecord> users = Records<UserRecord>(b.Live().users);
  ASSERT_EQ(users.size(), 3001u);
  EXPECT_EQ(user::NameView(users.back()), "Dana Caller");
  EXPECT_TRUE(b.Live() == clean) << "not the files of a clean pass over every user";
  EXPECT_FALSE(FileExists(b.File("QUILLET.RUN")));
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
