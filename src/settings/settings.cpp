/*
 * Reads the settings file that lies beside the program. ReadSettings builds the path with
 * SettingsPath, walks the key lines through IniNext, and returns the log settings, while the drive
 * map goes to env in one piece at the end. Keys it does not recognise are skipped, and a repeated
 * key takes its last value.
 */
#include "settings/settings.h"

#include <cstdint>
#include <string>

#include "platform/env.h"
#include "settings/ini_file.h"

namespace quillet {

namespace {

constexpr uint8_t kDefaultLogLevel = 2;

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Both "\" and "/" separate, so a native path works as well.
std::string ProgramDirOf(const std::string& programPath) {
  size_t cut = programPath.find_last_of("\\/");
  // Keeps the separator, so a file name can be appended directly; a bare program name gives an
  // empty directory, which means the current one.
  return cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
}

// A character that is no digit, a trailing blank included, makes the whole result 0. Only the low
// byte of the number survives: "300" gives 44, "$1F" gives 31 and "-1" gives 255.
uint8_t LogLevelNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  bool hex = i < value.size() && value[i] == '$';
  if (hex) ++i;
  if (i == value.size()) return 0;  // a sign or "$" without digits, or nothing
  // A decimal number may reach 2^31 only as -2^31; a hexadecimal one may use
  // all 32 bits, whatever its sign.
  const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  uint64_t n = 0;
  for (; i < value.size(); ++i) {
    int d = DigitValue(value[i], hex);
    if (d < 0) return 0;
    n = n * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Tested after each digit, so n fits in 32 bits before the next multiplication and cannot wrap
    // its 64.
    if (n > limit) return 0;
  }
  uint32_t bits = static_cast<uint32_t>(n);
  if (negative) bits = 0u - bits;
  return static_cast<uint8_t>(bits & 0xFF);
}

std::string SettingsPath(Env& env) {
  return ProgramDirOf(env.ProgramPath()) + std::string(kSettingsFileName);
}

std::string SettingsNotFoundLine(const std::string& path) {
  constexpr size_t kMost = 55;
  const std::string head = std::string(kSettingsFileName) + " not found in ";
  std::string dir = ProgramDirOf(path);
  if (dir.empty()) return head + "the current directory";
  // With a head of 25 characters, the dots leave room for the last 27 of the directory, 55 in all.
  if (head.size() + dir.size() > kMost)
    dir = "..." + dir.substr(dir.size() - (kMost - head.size() - 3));
  return head + dir;
}

Settings ReadSettings(Env& env, IniFile& ini) {
  // The reader keeps its section across opens, so key lines above the first heading count for the
  // section it already held.
  IniOpen(ini, SettingsPath(env));
  Settings settings;
  settings.LOGLEVEL = kDefaultLogLevel;
  DriveMap drives;
  while (IniNext(ini)) {
    if (ini.section() == "GENERAL" && ini.key() == "LOGLEVEL") {
      settings.LOGLEVEL = LogLevelNumber(ini.value());
    } else if (ini.section() == "PATHS" && ini.key() == "LOGPATH") {
      settings.LOGPATH = ini.value().str();
    } else if (ini.section() == "DRIVES" && ini.key().size() == 1 && ini.key()[0] >= 'A' &&
               ini.key()[0] <= 'Z') {
      // An empty value takes the drive away rather than mapping it to some
      // directory nobody named.
      if (ini.value().empty()) {
        drives.erase(ini.key()[0]);
      } else {
        drives[ini.key()[0]] = ini.value().str();
      }
    }
  }
  if (!ini.closed()) IniClose(ini);
  env.SetDrives(drives);
  return settings;
}

}  // namespace quillet
