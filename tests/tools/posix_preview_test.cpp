// bbsfile preview where only POSIX lets a test make it fail: a scratch
// directory that fills up, and a preview killed in the middle of the pass.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
  for (const auto& d : fs::recursive_directory_iterator(scratch, ec)) {
    if (d.is_regular_file(ec) && d.file_size(ec) > 1000000) return true;
  }
  return false;
}

// Killed while the pass writes: nothing of the board has changed, and the
// next real pass runs as if there had been no preview (no lock held, no
// marker to resume from).
TEST_F(PosixPreview, KilledMidPassLeavesTheBoardAsItWas) {
  MadeBoard b({"--users", "60000", "--seed", "52", "--logpath", "QUILLET.LOG"});
  TempDir scratch;
  DirPicture before = Picture(b.dir);
  SpawnSpec spec;
  spec.argv = {QUILLET_BBSFILE, "preview", b.dir, "--scratch", scratch.path()};
  spec.environment = BoardEnvironment(b);
  Process pid = Spawn(spec);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PassIsWriting(scratch.path()) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Kill(pid);
  EXPECT_EQ(WaitFor(pid), kKilled) << "the preview ended before it was killed";
  EXPECT_EQ(Picture(b.dir), before) << Changes(before, Picture(b.dir));

  CommandResult pass = b.Quillet({"V"});
  EXPECT_EQ(pass.status, 0) << pass.out;
  EXPECT_EQ(pass.out.find("Resuming"), std::string::npos) << pass.out;
  EXPECT_EQ(pass.out.find("Another pass"), std::string::npos) << pass.out;
}

}  // namespace
}  // namespace quillet::testing
