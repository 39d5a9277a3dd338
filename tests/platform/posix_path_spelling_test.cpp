#include <gtest/gtest.h>

#include <string>

#include "platform/posix_path.h"

namespace quillet {
namespace {

// The fast spelling of an open must name the very path the full resolver
// spells, or a file that exists as written would be looked for elsewhere.
TEST(PathSpelling, DirectSpellingEqualsTheSplitOne) {
  PathResolver paths("/work/dir");
  paths.SetDrives({{'C', "/srv/bbs/c"}, {'D', "rel"}, {'E', "/"}});
  const char* cases[] = {"USERS.BBS",
                         "C:\\PB\\USERS.BBS",
                         "C:PB\\X",
                         "c:\\pb\\",
                         "C:",
                         "C:\\",
                         "\\PB\\",
                         "/PB/x.dat",
                         "LOGS\\Q.LOG",
                         "a//b\\\\c",
                         "",
                         "\\",
                         "/",
                         "D:x\\y",
                         "E:\\TEMPLATE.PB",
                         "E:",
                         "./x",
                         "..\\up",
                         "/tmp/qc\\TEMPLATE.PB",
                         "x:\\no-such-drive"};
  for (const char* dos : cases) {
    SplitPath split;
    Code splitCode = paths.Split(dos, &split);
    std::string direct;
    Code directCode = paths.SpellDirect(dos, &direct);
    EXPECT_EQ(directCode, splitCode) << dos;
    if (splitCode == kOk) {
      EXPECT_EQ(direct, PathResolver::Spelled(split)) << dos;
    }
  }
  std::string out;
  EXPECT_EQ(paths.SpellDirect(std::string("A\0B", 3), &out), kPathNotFound);
}

}  // namespace
}  // namespace quillet
