#ifndef QUILLET_TESTS_TOOLS_CHECK_BOARD_H_
#define QUILLET_TESTS_TOOLS_CHECK_BOARD_H_

// The board the tests of bbsfile check make their mistakes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {

// An emulator's layout: drive C is the directory c; the board lives in
// C:\PB (CONFIG.PRO, TEMPLATE.PB and the user files), the program and its
// QUILLET.INI in C:\QLET, which the pass is started from.
struct DosBoard {
  TempDir t;
  std::string c = t / "c";
  std::string pb = c + "/PB";
  std::string qlet = c + "/QLET";
  std::string ini;
  std::vector<std::string> env;
  std::vector<std::string> quillet = {"./quillet", "V"};
  std::string runDir = qlet;
  std::vector<std::string> checkArgs = {"check"};

  DosBoard() {
    CommandResult made = RunCommand({QUILLET_BBSFILE, "make", pb, "--users", "40", "--seed", "16",
                                     "--eligible", "0.5", "--templates", "3"});
    EXPECT_EQ(made.status, 0) << made.err;
    std::filesystem::remove(pb + "/QUILLET.INI");
    std::filesystem::create_directories(qlet + "/LOGS");
    std::filesystem::create_symlink(QUILLET_BINARY, qlet + "/quillet");
    SetUserFilesPath("C:\\PB\\");
    ini =
        "; settings of the validation run\r\n[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\n"
        "LOGPATH = C:\\QLET\\LOGS\\QUILLET.LOG\r\n[DRIVES]\r\nC = " +
        c + "\r\n[VALPATH]\r\n5 = NEWUSER\r\n10 = SUPPORTER\r\n15 = REGULAR\r\n";
    env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", "PROBOARD=C:\\PB"};
  }
  void WriteIni() const { WriteFile(qlet + "/QUILLET.INI", ini); }
  void Replace(const std::string& from, const std::string& to) {
    size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  void SetUserFilesPath(const std::string& path) const {
    std::string bytes = ReadFile(pb + "/CONFIG.PRO");
    ConfigRecord rec{};
    std::copy(bytes.begin(), bytes.begin() + kConfigRecordSize, rec.begin());
    config::SetUserFilesPath(rec, path);
    WriteFile(pb + "/CONFIG.PRO", std::string(rec.begin(), rec.end()));
  }
  void SetExpireDays(size_t index, uint16_t days) const {
    std::string bytes = ReadFile(pb + "/TEMPLATE.PB");
    size_t at = index * kTemplateRecordSize + tmpl::kExpireDays;
    bytes[at] = static_cast<char>(days & 0xFF);
    bytes[at + 1] = static_cast<char>(days >> 8);
    WriteFile(pb + "/TEMPLATE.PB", bytes);
  }
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TOOLS_CHECK_BOARD_H_
