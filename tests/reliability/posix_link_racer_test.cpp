// Root's pass on a board of another account while a process of that account
// keeps putting a link to a file of root's at one of the board's names: in
// place of a file the pass makes, or of a live user file, moved aside and
// put back. Whatever moment the link lands at, root's file is never read,
// changed or shown, the pass ends with 0 or 5 and says why, and once the
// racer is stopped each live user file is whole: the board's or a clean
// pass's.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/account_board.h"
#include "support/board_pass.h"
#include "support/spawn.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kUserRecord = 1016;
constexpr size_t kExtRecord = 711;
constexpr int kPasses = 200;

struct Target {
  const char* name;
  bool live;  // a file of the board, moved aside for the link and put back
};

const Target kTargets[] = {
    {"QUILLET.RUN", false}, {"USERS.QNW", false},   {"USERSPB.QNW", false},
    {"USERS.QBK", false},   {"USERSPB.QBK", false}, {"USERS.BAK", false},
    {"USERSPB.BAK", false}, {"USERS.BBS", true},    {"USERSPB.BBS", true},
};

// The files of the board as bbsfile made it, which stay from pass to pass.
const std::set<std::string> kKept = {"CONFIG.PRO", "QUILLET.INI", "TEMPLATE.PB", "quillet"};

// A process of the board's account that, for each pass, from a moment on
// until it is told to stop, keeps putting a link to `victim` at `name`:
// made under a name of its own and renamed over it, so that the name never
// goes missing. A live file is given a second name first and put back over
// the link after. One process serves every pass of its board, so a pass
// costs no fork of the test.
class Racer {
 public:
  Racer(const std::string& dir, const std::string& name, const std::string& victim, bool live) {
    const std::string target = dir + "/" + name, aside = dir + "/racer.aside",
                      fresh = dir + "/racer.link";
    int go[2], done[2];
    // Close-on-exec: the passes the test starts must not hold them.
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(done[0]);
      Run(go[0], done[1], target.c_str(), aside.c_str(), fresh.c_str(), victim.c_str(), live);
    }
    close(go[0]);
    close(done[1]);
    go_ = go[1];
    done_ = done[0];
    // It says when it runs as the board's account; a racer that could not
    // become it has ended.
    char up = 0;
    ready_ = pid_ > 0 && read(done_, &up, 1) == 1;
  }
  Racer(const Racer&) = delete;
  Racer& operator=(const Racer&) = delete;
  // Ends the racer. A stopped one is waiting for its next round; one still
  // racing (the test ended early) leaves the board to its TempDir.
  ~Racer() {
    if (go_ >= 0) close(go_);
    if (done_ >= 0) close(done_);
    if (pid_ > 0) {
      // The racers made after this one hold its pipe too: no end of file.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Ready() const { return ready_; }

  // The racer begins `delayMicros` from now.
  void Start(int delayMicros) const { (void)!write(go_, &delayMicros, sizeof delayMicros); }

  // Stops it, and waits until it has put the board back.
  void Stop() const {
    int stop = -1;
    char ack = 0;
    (void)!write(go_, &stop, sizeof stop);
    (void)!read(done_, &ack, 1);
  }

 private:
  // The racer's own loop, in the child: only plain system calls.
  [[noreturn]] static void Run(int go, int done, const char* target, const char* aside,
                               const char* fresh, const char* victim, bool live) {
    if (setgroups(0, nullptr) != 0 || setgid(kBoardGid) != 0 || setuid(kBoardUid) != 0) _exit(1);
    (void)!write(done, "r", 1);
    const struct timespec pause = {0, 20 * 1000};
    for (int delay; read(go, &delay, sizeof delay) == sizeof delay;) {
      struct pollfd stop = {go, POLLIN, 0};
      const struct timespec wait = {0, delay * 1000L};
      // A stop that comes first ends the round before the first link.
      for (bool first = true; ppoll(&stop, 1, first ? &wait : &pause, nullptr) == 0;
           first = false) {
        if (live) {
          unlink(aside);
          if (link(target, aside) != 0) continue;
        }
        unlink(fresh);
        if (symlink(victim, fresh) == 0) rename(fresh, target);
        if (live) rename(aside, target);
      }
      (void)!read(go, &delay, sizeof delay);
      // Whatever a pass did meanwhile, the live file goes back to its name.
      struct stat st {};
      if (lstat(aside, &st) == 0) {
        rename(aside, target);
        unlink(aside);  // where both names were the one file, rename left both
      }
      unlink(fresh);
      (void)!write(done, "k", 1);
    }
    _exit(0);
  }

  pid_t pid_ = -1;
  int go_ = -1;
  int done_ = -1;
  bool ready_ = false;
};

// The board back to the files bbsfile made, the account's.
void Reset(const AccountBoard& b) {
  for (const auto& e : fs::directory_iterator(b.board.dir)) {
    if (!kKept.count(e.path().filename().string())) fs::remove_all(e.path());
  }
  for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
    const std::string to = b.board.dir + "/" + name;
    fs::copy_file(b.board.orig + "/" + name, to);
    AccountBoard::Give(to);
  }
}

// The lines that name why a pass ended with 5: its level-0 lines but the
// report's own ("Fatal Error: ...", "Last LOG-message was: ...").
std::vector<std::string> Reasons(const std::string& out) {
  std::vector<std::string> reasons;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" QLET ");
    if (line.rfind("! ", 0) != 0 || at == std::string::npos) continue;
    std::string text = line.substr(at + 6);
    if (text.rfind("Fatal Error:", 0) == 0 || text.rfind("Last LOG-message was:", 0) == 0) continue;
    reasons.push_back(text);
  }
  return reasons;
}

// A live user file after the pass: the board's, the clean pass's, or what else.
std::string LiveState(const AccountBoard& b, const std::string& name, const std::string& fresh,
                      size_t record) {
  const std::string path = b.board.dir + "/" + name;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "gone";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (!S_ISREG(st.st_mode)) return "no file";
  if (static_cast<size_t>(st.st_size) % record != 0) return "not whole records";
  const std::string bytes = ReadFile(path);
  if (bytes == ReadFile(b.board.orig + "/" + name)) return "old";
  return bytes == fresh ? "new" : "other records";
}

// What the passes of one name came to, for the counts the test prints.
struct Tally {
  int ended0 = 0, ended5 = 0, endedOtherwise = 0;
  std::map<std::string, int> reasons;  // of the passes that ended 5
  std::map<std::string, int> live;     // USERS.BBS and USERSPB.BBS after passes that ended 0
};

// A fault seen in some passes: how many, and the first one's output.
struct Fault {
  int passes = 0;
  std::string first;
};

TEST(LinkRacer, RootsFileIsNeverReachedAndTheLiveFilesStayWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose pass takes the board account's rights";
  const std::vector<std::string> make = {"--users", "4", "--seed", "5"};

  // What a clean pass leaves, made again should the day change during the
  // test: the expiry dates it writes are today's.
  std::string cleanUsers, cleanExts;
  int cleanDay = -1;
  auto clean = [&] {
    AccountBoard board(make);
    ASSERT_EQ(WaitFor(Spawn(PassSpec(board.board.dir, board.board.dir))), 0);
    cleanUsers = ReadFile(board.board.dir + "/USERS.BBS");
    cleanExts = ReadFile(board.board.dir + "/USERSPB.BBS");
    ASSERT_FALSE(cleanUsers == ReadFile(board.board.orig + "/USERS.BBS")) << "nobody is validated";
    cleanDay = Today();
  };
  clean();

  // One board for each name, its passes run side by side.
  const size_t n = std::size(kTargets);
  std::vector<std::unique_ptr<AccountBoard>> boards;
  std::vector<std::map<std::string, std::string>> outside;
  std::vector<std::unique_ptr<Racer>> racers;
  for (size_t i = 0; i < n; ++i) {
    boards.push_back(std::make_unique<AccountBoard>(make));
    outside.push_back(boards.back()->Outside());
    racers.push_back(std::make_unique<Racer>(boards[i]->board.dir, kTargets[i].name,
                                             boards[i]->victim, kTargets[i].live));
    ASSERT_TRUE(racers.back()->Ready());
  }
  TempDir outs;
  std::map<std::string, Tally> tallies;
  std::map<std::string, Fault> faults;
  int pass = 0;
  auto fault = [&](const std::string& what, const std::string& out) {
    Fault& f = faults[what];
    if (f.passes++ == 0) f.first = "pass " + std::to_string(pass) + ":\n" + out;
  };

  for (; pass < kPasses; ++pass) {
    std::vector<Process> passes;
    for (size_t i = 0; i < n; ++i) {
      const AccountBoard& b = *boards[i];
      Reset(b);
      // The racer's first link lands at a moment that moves over the pass.
      racers[i]->Start((pass % 20) * 500);
      passes.push_back(Spawn(PassSpec(b.board.dir, b.board.dir, outs / std::to_string(i))));
    }
    std::vector<int> codes;
    for (size_t i = 0; i < n; ++i) {
      codes.push_back(WaitFor(passes[i]));
      racers[i]->Stop();
    }
    // Passes that ran over midnight are of either day: this round is not
    // judged by its records, and the next one by the new day's.
    const bool dayChanged = Today() != cleanDay;
    if (dayChanged) clean();
    for (size_t i = 0; i < n; ++i) {
      const std::string name = kTargets[i].name;
      const AccountBoard& b = *boards[i];
      SCOPED_TRACE(name + ", pass " + std::to_string(pass));
      const std::string out = ReadFile(outs / std::to_string(i));
      ASSERT_TRUE(b.VictimIntact()) << out;
      ASSERT_EQ(ChangedPaths(outside[i], b.Outside()), std::vector<std::string>{}) << out;
      ASSERT_EQ(out.find(AccountBoard::kVictimBytes), std::string::npos) << out;
      ASSERT_EQ(b.VictimCopies(), std::vector<std::string>{}) << out;

      Tally& t = tallies[name];
      const std::string users = LiveState(b, "USERS.BBS", cleanUsers, kUserRecord);
      const std::string exts = LiveState(b, "USERSPB.BBS", cleanExts, kExtRecord);
      if (codes[i] == 0) {
        ++t.ended0;
        ++t.live["USERS.BBS " + users + ", USERSPB.BBS " + exts];
      } else if (codes[i] == 5) {
        ++t.ended5;
        std::vector<std::string> reasons = Reasons(out);
        ++t.reasons[reasons.empty() ? "no line names a reason" : reasons.front()];
        if (reasons.empty()) fault(name + ": a pass ended with 5 and no line says why", out);
      } else {
        ++t.endedOtherwise;
        fault(name + ": a pass ended with " + std::to_string(codes[i]), out);
      }
      for (const auto& [file, state] : {std::pair{"USERS.BBS", users}, {"USERSPB.BBS", exts}}) {
        if (state != "old" && state != "new" && !(dayChanged && state == "other records")) {
          fault(name + ": after a pass that ended with " + std::to_string(codes[i]) + ", " + file +
                    " is " + state,
                out);
        }
      }
    }
  }

  for (const Target& target : kTargets) {
    const Tally& t = tallies[target.name];
    std::cout << target.name << ": " << t.ended0 << " passes ended 0, " << t.ended5 << " ended 5";
    if (t.endedOtherwise) std::cout << ", " << t.endedOtherwise << " otherwise";
    std::cout << "\n";
    for (const auto& [live, count] : t.live) std::cout << "  0: " << count << " x " << live << "\n";
    for (const auto& [reason, count] : t.reasons) {
      std::cout << "  5: " << count << " x " << reason << "\n";
    }
  }
  for (const auto& [what, f] : faults) {
    ADD_FAILURE() << what << ": " << f.passes << " of " << kPasses << " passes; the first:\n"
                  << f.first;
  }
}

}  // namespace
}  // namespace quillet::testing
