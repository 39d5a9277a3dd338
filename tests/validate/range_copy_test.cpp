// The new user files take the records a pass copies unchanged by the
// system's copy of a byte range, and go through the buffers where the
// system refuses it, at its first copy or in the middle of a file. Either
// way the files, the log and the screen come out byte for byte as through
// the buffers alone, on boards made by bbsfile.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "host/records.h"
#include "support/command.h"
#include "support/fault_env.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

// What a run leaves that must not depend on how the bytes were copied.
struct Outcome {
  int code = -1;
  std::string users, exts, usersBak, extsBak, log, screen;
  int copies = 0;   // copies of a range that the system made
  int refused = 0;  // copies refused
};

// How the system answers the copy of a range.
struct Way {
  const char* name;
  // The nth copy into the new USERS.BBS (written as USERS.QNW) is refused
  // (0: none).
  int usersRefusedAt;
  int extRefusedAt;  // the same for the new USERSPB.BBS (USERSPB.QNW)
};

const Way kBuffersOnly = {"refused at the first copy of each file", 1, 1};
const Way kWays[] = {
    {"copied by the system", 0, 0},
    {"refused at the second copy of each file", 2, 2},
    {"USERS.BBS refused at its first, USERSPB.BBS in its middle", 1, 3},
};

struct Shape {
  const char* name;
  int users;
  const char* eligible;
  std::vector<std::string> args;
  // Changes the made board's files (native directory) before the run.
  std::function<void(const std::string& dir)> edit;
  // What the system copies on this board: nothing, something, or enough
  // that every refusal of the ways is met.
  enum { kNothing, kSome, kEnough } copies;
};

std::string Cut(const std::string& bytes, size_t n) {
  return bytes.substr(0, std::min(n, bytes.size()));
}

void Edit(const std::string& path, const std::function<std::string(std::string)>& change) {
  WriteFile(path, change(ReadFile(path)));
}

class RangeCopy : public CommandTest {
 protected:
  // Makes the board afresh in the same directory, so the log's paths agree
  // between ways, and runs the program on it.
  Outcome Run(const Shape& s, const Way& w) {
    std::filesystem::remove_all(dir);
    CommandResult made =
        RunCommand({QUILLET_BBSFILE, "make", dir, "--users", std::to_string(s.users), "--seed",
                    "17", "--eligible", s.eligible, "--loglevel", "4", "--logpath", "Q.LOG"});
    EXPECT_EQ(made.status, 0) << made.err;
    if (s.edit) s.edit(dir);
    TestEnv base(dir);
    base.environment = {"PATH=/usr/bin", "PROBOARD=" + dir};
    base.programPath = dir + "/quillet";
    FaultEnv env(&base);
    env.failOp = Op::kCopy;
    env.failAt = w.usersRefusedAt;
    env.failCode = kCopyUnsupported;
    env.failPath = "USERS.QNW";
    if (w.extRefusedAt != 0) {
      env.alsoFail.push_back({Op::kCopy, w.extRefusedAt, kCopyUnsupported, "USERSPB.QNW"});
    }
    Outcome o;
    env.afterOp = [&o](Op op) { o.copies += op == Op::kCopy; };
    RunResult r = RunProgram(env, s.args);
    o.code = r.code;
    o.screen = r.screen;
    o.users = ReadFile(dir + "/USERS.BBS");
    o.exts = ReadFile(dir + "/USERSPB.BBS");
    o.usersBak = ReadFile(dir + "/USERS.BAK");
    o.extsBak = ReadFile(dir + "/USERSPB.BAK");
    o.log = ReadFile(dir + "/Q.LOG");
    o.refused = env.failed();
    for (const FaultEnv::Failure& f : env.alsoFail) o.refused += f.seen == f.at;
    return o;
  }

  TempDir t;
  std::string dir = t / "pb";
};

TEST_F(RangeCopy, EveryWayGivesTheBytesOfTheBuffers) {
  const size_t u = kUserRecordSize, x = kExtUserRecordSize;
  const Shape shapes[] = {
      {"nobody waiting", 4000, "0", {"V"}, nullptr, Shape::kSome},
      {"a few waiting, spread", 4000, "0.001", {"V"}, nullptr, Shape::kEnough},
      {"many waiting", 3000, "0.5", {"V"}, nullptr, Shape::kNothing},
      {"two passes in one run", 4000, "0.001", {"V", "V"}, nullptr, Shape::kEnough},
      {"part records at the ends of both files",
       4000,
       "0.001",
       {"V"},
       [&](const std::string& d) {
         Edit(d + "/USERS.BBS", [&](std::string b) { return b + Cut(b, u / 3); });
         Edit(d + "/USERSPB.BBS", [&](std::string b) { return Cut(b, b.size() - x / 2); });
       },
       Shape::kEnough},
      {"a short extended file",
       4000,
       "0.001",
       {"V"},
       [&](const std::string& d) {
         Edit(d + "/USERSPB.BBS", [&](std::string b) { return Cut(b, 1500 * x); });
       },
       Shape::kSome},
      {"a long extended file",
       4000,
       "0.001",
       {"V"},
       [&](const std::string& d) {
         Edit(d + "/USERSPB.BBS", [&](std::string b) { return b + Cut(b, 700 * x); });
       },
       Shape::kEnough},
      {"an empty user file",
       10,
       "0",
       {"V"},
       [](const std::string& d) {
         WriteFile(d + "/USERS.BBS", "");
         WriteFile(d + "/USERSPB.BBS", "");
       },
       Shape::kNothing},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    Outcome want = Run(s, kBuffersOnly);
    ASSERT_EQ(want.code, 0) << want.screen;
    // A second pass of the run meets no refusal.
    if (s.args.size() == 1) {
      EXPECT_EQ(want.copies, 0);
    }
    for (const Way& w : kWays) {
      SCOPED_TRACE(w.name);
      Outcome got = Run(s, w);
      EXPECT_EQ(got.code, want.code);
      EXPECT_TRUE(got.users == want.users) << "USERS.BBS differs";
      EXPECT_TRUE(got.exts == want.exts) << "USERSPB.BBS differs";
      EXPECT_TRUE(got.usersBak == want.usersBak) << "USERS.BAK differs";
      EXPECT_TRUE(got.extsBak == want.extsBak) << "USERSPB.BAK differs";
      EXPECT_EQ(got.log, want.log);
      EXPECT_EQ(got.screen, want.screen);

#ifndef _WIN32
      // Windows keeps the buffered copy; elsewhere the system's copy is used.
      if (s.copies != Shape::kNothing && w.usersRefusedAt != 1) {
        EXPECT_GT(got.copies, 0);
      }
      if (s.copies == Shape::kEnough) {
        EXPECT_EQ(got.refused, (w.usersRefusedAt != 0) + (w.extRefusedAt != 0));
      }
#endif
    }
  }
}

}  // namespace
}  // namespace quillet::testing
