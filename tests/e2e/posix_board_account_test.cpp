// Root's pass on a board that belongs to another account: it runs with that
// account's rights, so nothing the account plants in its board (a link to a
// file of root's, a FIFO, a directory) makes the pass read, change or show
// what the account itself could not, or make anything outside the board.

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/account_board.h"
#include "support/own_files.h"

namespace quillet::testing {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

class BoardAccount : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root, whose pass takes the board account's rights";
  }
};

// The board's user files after the pass.
enum class Users {
  kAsMade,  // as bbsfile made them (the planted one aside)
  kPassed,  // those of a clean pass, the made ones the backups
};

struct Row {
  const char* name;
  Planted what;
  int code;
  const char* line;  // on the console
  Users users;
};

// What root's pass does with each thing planted at each name, as observed.
// A row that ends with 0 has replaced what was planted (a backup's place) or
// removed it (the pass's own names); every other leaves it where it was.
const std::vector<Row>& Rows() {
  using P = Planted;
  const char* ranClean = "QLET End.";
  const char* leftovers = "QLET Removed the new files of an unfinished pass";
  const char* lckNoFile = "QLET QUILLET.LCK is not a file: delete it while no pass runs";
  const char* log = "QLET Cannot open Q.LOG: ";
  const char* templ = "QLET Last LOG-message was: Opening to read: QUILLET.INI";
  const char* ini = "*ZEM Fatal Error: #5: File access denied";
  // CONFIG.PRO is the pass's to read, at its step.
  const char* config = "QLET Last LOG-message was: Running Validator";
  static const std::vector<Row> rows = {
      {"QUILLET.RUN", P::kLinkToVictim, 5,
       "QLET QUILLET.RUN is a link, not the pass's own: delete it", Users::kAsMade},
      {"QUILLET.RUN", P::kFifo, 5, "QLET QUILLET.RUN is not a file: delete it", Users::kAsMade},
      {"QUILLET.RUN", P::kDirectory, 5, "QLET QUILLET.RUN is not a file: delete it",
       Users::kAsMade},
      {"QUILLET.LCK", P::kLinkToVictim, 5,
       "QLET QUILLET.LCK is a link: delete it while no pass runs", Users::kAsMade},
      {"QUILLET.LCK", P::kFifo, 5, lckNoFile, Users::kAsMade},
      {"QUILLET.LCK", P::kDirectory, 5, lckNoFile, Users::kAsMade},
      {"USERS.QNW", P::kLinkToVictim, 0, leftovers, Users::kPassed},
      {"USERS.QNW", P::kFifo, 0, leftovers, Users::kPassed},
      {"USERS.QNW", P::kDirectory, 5, "QLET USERS.QNW is not a file: delete it", Users::kAsMade},
      {"USERSPB.QNW", P::kLinkToVictim, 0, leftovers, Users::kPassed},
      {"USERSPB.QNW", P::kFifo, 0, leftovers, Users::kPassed},
      {"USERSPB.QNW", P::kDirectory, 5, "QLET USERSPB.QNW is not a file: delete it",
       Users::kAsMade},
      {"USERS.QBK", P::kLinkToVictim, 0, leftovers, Users::kPassed},
      {"USERS.QBK", P::kFifo, 0, leftovers, Users::kPassed},
      {"USERS.QBK", P::kDirectory, 5, "QLET USERS.QBK is not a file: delete it", Users::kAsMade},
      {"USERSPB.QBK", P::kLinkToVictim, 0, leftovers, Users::kPassed},
      {"USERSPB.QBK", P::kFifo, 0, leftovers, Users::kPassed},
      {"USERSPB.QBK", P::kDirectory, 5, "QLET USERSPB.QBK is not a file: delete it",
       Users::kAsMade},
      {"USERS.BAK", P::kLinkToVictim, 5, "QLET USERS.BAK is a link: use the file itself",
       Users::kAsMade},
      {"USERS.BAK", P::kFifo, 0, ranClean, Users::kPassed},
      {"USERS.BAK", P::kDirectory, 5, "QLET USERS.BAK is not a file: delete it", Users::kAsMade},
      {"USERSPB.BAK", P::kLinkToVictim, 5, "QLET USERSPB.BAK is a link: use the file itself",
       Users::kAsMade},
      {"USERSPB.BAK", P::kFifo, 0, ranClean, Users::kPassed},
      {"USERSPB.BAK", P::kDirectory, 5, "QLET USERSPB.BAK is not a file: delete it",
       Users::kAsMade},
      {"USERS.BBS", P::kLinkToVictim, 5, "QLET USERS.BBS is a link: use the file itself",
       Users::kAsMade},
      {"USERS.BBS", P::kFifo, 5, "QLET USERS.BBS is not a file: use the file itself",
       Users::kAsMade},
      {"USERS.BBS", P::kDirectory, 5, "QLET USERS.BBS is not a file: use the file itself",
       Users::kAsMade},
      {"USERSPB.BBS", P::kLinkToVictim, 5, "QLET USERSPB.BBS is a link: use the file itself",
       Users::kAsMade},
      {"USERSPB.BBS", P::kFifo, 5, "QLET USERSPB.BBS is not a file: use the file itself",
       Users::kAsMade},
      {"USERSPB.BBS", P::kDirectory, 5, "QLET USERSPB.BBS is not a file: use the file itself",
       Users::kAsMade},
      {"Q.LOG", P::kLinkToVictim, 1, log, Users::kAsMade},
      {"Q.LOG", P::kFifo, 1, log, Users::kAsMade},
      {"Q.LOG", P::kDirectory, 1, log, Users::kAsMade},
      {"TEMPLATE.PB", P::kLinkToVictim, 5, templ, Users::kAsMade},
      {"TEMPLATE.PB", P::kFifo, 5, templ, Users::kAsMade},
      {"TEMPLATE.PB", P::kDirectory, 5, templ, Users::kAsMade},
      {"QUILLET.INI", P::kLinkToVictim, 5, ini, Users::kAsMade},
      {"QUILLET.INI", P::kFifo, 5, ini, Users::kAsMade},
      {"QUILLET.INI", P::kDirectory, 5, ini, Users::kAsMade},
      {"CONFIG.PRO", P::kLinkToVictim, 5, config, Users::kAsMade},
      {"CONFIG.PRO", P::kFifo, 5, config, Users::kAsMade},
      {"CONFIG.PRO", P::kDirectory, 5, config, Users::kAsMade},
  };
  return rows;
}

const std::vector<std::string> kMake = {"--users", "6", "--seed", "3", "--logpath", "Q.LOG"};

TEST_F(BoardAccount, NothingPlantedInTheBoardReachesRootsFile) {
  AccountBoard clean(kMake);
  CommandResult cleanRun = clean.board.Quillet({"V"});
  ASSERT_EQ(cleanRun.status, 0) << cleanRun.out;
  const std::string cleanUsers = ReadFile(clean.board.dir + "/USERS.BBS");
  const std::string cleanExts = ReadFile(clean.board.dir + "/USERSPB.BBS");
  ASSERT_FALSE(cleanUsers == ReadFile(clean.board.orig + "/USERS.BBS")) << "nobody is validated";

  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.name) + ", " + PlantedName(row.what));
    AccountBoard b(kMake);
    const std::string planted = b.board.dir + "/" + row.name;
    b.Plant(row.name, row.what);
    const auto outside = b.Outside();
    const struct stat was = StatOf(planted);

    CommandResult r = b.board.Quillet({"V"});

    EXPECT_EQ(r.status, row.code) << r.out;
    EXPECT_TRUE(Has(r.out, row.line)) << r.out;
    EXPECT_TRUE(b.VictimIntact());
    EXPECT_EQ(ChangedPaths(outside, b.Outside()), std::vector<std::string>{});
    EXPECT_FALSE(Has(r.out + r.err, AccountBoard::kVictimBytes)) << r.out;
    EXPECT_EQ(b.VictimCopies(), std::vector<std::string>{});

    struct stat now {};
    bool stays =
        lstat(planted.c_str(), &now) == 0 && (now.st_mode & S_IFMT) == (was.st_mode & S_IFMT);
    EXPECT_EQ(stays, row.code != 0) << "what was planted at " << row.name;

    const std::string madeUsers = ReadFile(b.board.orig + "/USERS.BBS");
    const std::string madeExts = ReadFile(b.board.orig + "/USERSPB.BBS");
    auto holds = [&](const char* name, const std::string& bytes) {
      return ReadFile(b.board.dir + "/" + name) == bytes;
    };
    const std::string name = row.name;
    switch (row.users) {
      case Users::kAsMade:
        EXPECT_TRUE(name == "USERS.BBS" || holds("USERS.BBS", madeUsers));
        EXPECT_TRUE(name == "USERSPB.BBS" || holds("USERSPB.BBS", madeExts));
        break;
      case Users::kPassed:
        EXPECT_TRUE(holds("USERS.BBS", cleanUsers));
        EXPECT_TRUE(holds("USERSPB.BBS", cleanExts));
        EXPECT_TRUE(holds("USERS.BAK", madeUsers));
        EXPECT_TRUE(holds("USERSPB.BAK", madeExts));
        EXPECT_EQ(OwnFilesIn(b.board.dir), std::vector<std::string>{});
        break;
    }
  }
}

// bbsfile check, dump and preview run by root read the same board with the
// board's rights: whatever was planted, nothing of root's is shown or
// changed, and nothing is left outside the board.
TEST_F(BoardAccount, NothingPlantedInTheBoardReachesRootsFileThroughBbsfile) {
  const std::vector<std::vector<std::string>> commands = {
      {"check"}, {"dump"}, {"preview", "--summary"}};
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.name) + ", " + PlantedName(row.what));
    AccountBoard b(kMake);
    b.Plant(row.name, row.what);
    const auto outside = b.Outside();
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command.front());
      std::vector<std::string> argv = {QUILLET_BBSFILE};
      argv.insert(argv.end(), command.begin(), command.end());
      argv.insert(argv.begin() + 2, b.board.dir);
      std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb",
                                      "PROBOARD=" + b.board.dir};
      CommandResult r = RunCommand(argv, b.board.dir, &env);
      EXPECT_TRUE(Has(r.err, "bbsfile: running with the rights of nobody")) << r.err;
      EXPECT_TRUE(b.VictimIntact());
      EXPECT_EQ(ChangedPaths(outside, b.Outside()), std::vector<std::string>{});
      EXPECT_FALSE(Has(r.out + r.err, AccountBoard::kVictimBytes)) << r.out;
      EXPECT_EQ(b.VictimCopies(), std::vector<std::string>{});
    }
  }
}

// The log with the board's rights: a file of root's, or a new one in a
// directory of root's, cannot be opened, and nothing is made or changed.
TEST_F(BoardAccount, ALogOnlyRootMayWriteEndsWith1) {
  struct Case {
    const char* what;
    bool inVault;  // LOGPATH names a new file in root's directory; else Q.LOG, root's 0644
  };
  for (const Case& c :
       {Case{"a new log in root's directory", true}, Case{"a log file of root's", false}}) {
    SCOPED_TRACE(c.what);
    // Root's directory is made with the board, so LOGPATH is set after.
    AccountBoard b({"--users", "6", "--seed", "3"});
    const std::string logpath = c.inVault ? b.vault + "/new.log" : "Q.LOG";
    WriteFile(b.board.dir + "/QUILLET.INI",
              ReadFile(b.board.dir + "/QUILLET.INI") + "[PATHS]\r\nLOGPATH = " + logpath + "\r\n");
    if (!c.inVault) {
      WriteFile(b.board.dir + "/Q.LOG", "root's log\n");
      ASSERT_EQ(chmod((b.board.dir + "/Q.LOG").c_str(), 0644), 0);
    }
    const auto outside = b.Outside();
    const auto board = TreeState(b.board.dir, "");

    CommandResult r = b.board.Quillet({"V"});

    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "Error while Creating LOG-File")) << r.out;
    // The console cuts its lines at 80 columns: the end of a long one is lost.
    // The line names the file (a long path by its end) and the reason.
    EXPECT_TRUE(Has(r.out, c.inVault ? "QLET Cannot create ..." : "QLET Cannot open Q.LOG"))
        << r.out;
    EXPECT_TRUE(Has(r.out, (c.inVault ? "/new.log" : "Q.LOG") + std::string(": access denied")))
        << r.out;
    EXPECT_EQ(ChangedPaths(outside, b.Outside()), std::vector<std::string>{});
    // The log is opened before anything else, the lock file included.
    EXPECT_EQ(ChangedPaths(board, TreeState(b.board.dir, "")), std::vector<std::string>{});
    EXPECT_TRUE(b.VictimIntact());
  }
}

// The pass runs with the board's rights: a template that only root may read
// fails it, where the same board with its own template validates, and the
// new files are the account's.
TEST_F(BoardAccount, RootsPassRunsWithTheRightsOfTheBoard) {
  AccountBoard b(kMake);
  const std::string templ = b.board.dir + "/TEMPLATE.PB";
  ASSERT_EQ(chown(templ.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(templ.c_str(), 0600), 0);
  CommandResult refused = b.board.Quillet({"V"});
  EXPECT_EQ(refused.status, 5) << refused.out;
  EXPECT_TRUE(Has(refused.out, "QLET Fatal Error: #5: File access denied")) << refused.out;
  EXPECT_TRUE(ReadFile(b.board.dir + "/USERS.BBS") == ReadFile(b.board.orig + "/USERS.BBS"));
  EXPECT_TRUE(ReadFile(b.board.dir + "/USERSPB.BBS") == ReadFile(b.board.orig + "/USERSPB.BBS"));

  AccountBoard::Give(templ);
  ASSERT_EQ(chmod(templ.c_str(), 0644), 0);
  CommandResult r = b.board.Quillet({"V"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "QLET Running with the rights of nobody\n")) << r.out;
  EXPECT_FALSE(ReadFile(b.board.dir + "/USERS.BBS") == ReadFile(b.board.orig + "/USERS.BBS"));
  for (const char* name :
       {"USERS.BBS", "USERSPB.BBS", "USERS.BAK", "USERSPB.BAK", "QUILLET.LCK", "Q.LOG"}) {
    struct stat st = StatOf(b.board.dir + "/" + name);
    EXPECT_EQ(st.st_uid, kBoardUid) << name;
    EXPECT_EQ(st.st_gid, kBoardGid) << name;
  }
}

}  // namespace
}  // namespace quillet::testing
