// bbsfile preview where only POSIX lets a test make it fail: a scratch
// directory that fills up, a preview killed or interrupted in the middle of
// the pass, and the scratch that killed previews leave.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "support/spawn.h"
#include "tools/preview_rig.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

class PosixPreview : public CommandTest {};

// A scratch directory too small for the new user files: the preview says
// its own room ran out (not that the pass would fail), and the board and
// the scratch directory are left as they were.
TEST_F(PosixPreview, FullScratchDirectoryIsTheToolsFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir t;
  std::string disk = t / "scratch";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  {
    MadeBoard b({"--users", "1000", "--seed", "51", "--logpath", "QUILLET.LOG"});
    DirPicture before = Picture(b.dir);
    CommandResult r = RunPreview(b, {"--scratch", disk});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.err.find("scratch directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("101: Disk write error"), std::string::npos) << r.err;
    EXPECT_EQ(Picture(b.dir), before) << Changes(before, Picture(b.dir));
    EXPECT_TRUE(fs::is_empty(disk));
  }
  umount(disk.c_str());
}

// True when the scratch directory holds a file with bytes in it: the pass
// is writing its new user files.
bool PassIsWriting(const std::string& scratch) {
  std::error_code ec;
  // Stepped with an error code: the preview renames and removes its
  // directories while this looks.
  for (fs::recursive_directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size;
    if (it->is_regular_file(size) && it->file_size(size) > 1000000) return true;
  }
  return false;
}

// A preview of `b` started with its scratch in `scratch`, once its pass
// writes there (or a minute has gone by).
Process StartPreviewUntilItWrites(const MadeBoard& b, const std::string& scratch) {
  SpawnSpec spec;
  spec.argv = {QUILLET_BBSFILE, "preview", b.dir, "--scratch", scratch};
  spec.environment = BoardEnvironment(b);
  Process pid = Spawn(spec);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PassIsWriting(scratch) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return pid;
}

// Killed while the pass writes: nothing of the board has changed, and the
// next real pass runs as if there had been no preview (no lock held, no
// marker to resume from).
TEST_F(PosixPreview, KilledMidPassLeavesTheBoardAsItWas) {
  MadeBoard b({"--users", "60000", "--seed", "52", "--logpath", "QUILLET.LOG"});
  TempDir scratch;
  DirPicture before = Picture(b.dir);
  Process pid = StartPreviewUntilItWrites(b, scratch.path());
  Kill(pid);
  EXPECT_EQ(WaitFor(pid), kKilled) << "the preview ended before it was killed";
  EXPECT_EQ(Picture(b.dir), before) << Changes(before, Picture(b.dir));

  CommandResult pass = b.Quillet({"V"});
  EXPECT_EQ(pass.status, 0) << pass.out;
  EXPECT_EQ(pass.out.find("Resuming"), std::string::npos) << pass.out;
  EXPECT_EQ(pass.out.find("Another pass"), std::string::npos) << pass.out;
}

// Interrupted by a signal while the pass writes, or by a reader that goes
// away (| head -3): the preview removes its scratch directory, ends with 3
// (the tool could not finish), and the board is as it was.
TEST_F(PosixPreview, InterruptedPreviewRemovesItsScratchAndEndsWithThree) {
  MadeBoard b({"--users", "60000", "--seed", "53", "--logpath", "QUILLET.LOG"});
  DirPicture before = Picture(b.dir);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir scratch;
    Process pid = StartPreviewUntilItWrites(b, scratch.path());
    ASSERT_EQ(::kill(pid, signal), 0);
    EXPECT_EQ(WaitFor(pid), 3);
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
  {
    SCOPED_TRACE("| head -3");
    TempDir scratch, status;
    std::vector<std::string> env = BoardEnvironment(b);
    env.push_back("TMPDIR=" + scratch.path());
    std::string script = "{ " + ShellWord(QUILLET_BBSFILE) + " preview " + ShellWord(b.dir) +
                         " 2>/dev/null; echo $? >" + ShellWord(status / "code") + "; } | head -3";
    CommandResult r = RunCommand({"/bin/sh", "-c", script}, "", &env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_EQ(ReadFile(status / "code"), "3\n");
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
  EXPECT_EQ(Picture(b.dir), before) << Changes(before, Picture(b.dir));
}

// Scratch directories that previews killed outright left behind go at the
// next preview; those of previews still running (their lock held), those
// that may be still being set up and what is not a preview's stay.
TEST_F(PosixPreview, RemovesTheScratchOfPreviewsThatNoLongerRun) {
  MadeBoard b({"--users", "30", "--seed", "54"});
  TempDir parent;
  const std::string dead = parent / "bbsfile-preview-0000dead";
  const std::string live = parent / "bbsfile-preview-00001ive";
  const std::string oldNoLock = parent / "bbsfile-preview-000001d0";
  const std::string newNoLock = parent / "bbsfile-preview-0000new0";
  const std::string other = parent / "other-tool-scratch";
  WriteFile(dead + "/PREVIEW.LCK", "");
  WriteFile(dead + "/F1.TMP", "copies of user files");
  WriteFile(live + "/PREVIEW.LCK", "");
  WriteFile(live + "/F1.TMP", "copies of user files");
  WriteFile(oldNoLock + "/F1.TMP", "from a preview that knew no lock");
  fs::last_write_time(oldNoLock, fs::file_time_type::clock::now() - std::chrono::hours(1));
  WriteFile(newNoLock + "/F1.TMP", "");
  WriteFile(other + "/PREVIEW.LCK", "");
  // A preview that runs holds its lock: this process stands in for it.
  auto env = NewSystemEnv("");
  std::unique_ptr<File> lock;
  ASSERT_EQ(env->Open(live + "/PREVIEW.LCK", OpenMode::kReadOnly, &lock), kOk);
  ASSERT_EQ(lock->Lock(), kOk);

  CommandResult r = RunPreview(b, {"--scratch", parent.path(), "--summary"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(oldNoLock));
  EXPECT_EQ(ReadFile(live + "/F1.TMP"), "copies of user files");
  EXPECT_TRUE(fs::exists(newNoLock + "/F1.TMP"));
  EXPECT_TRUE(fs::exists(other + "/PREVIEW.LCK"));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(parent.path())) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"bbsfile-preview-00001ive", "bbsfile-preview-0000new0",
                                         "other-tool-scratch"}));
  (void)lock->Close();
}

}  // namespace
}  // namespace quillet::testing
