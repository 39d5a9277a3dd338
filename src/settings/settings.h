#ifndef QUILLET_SETTINGS_SETTINGS_H_
#define QUILLET_SETTINGS_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

class Env;
struct IniFile;

// The settings file's name: read from the program's own directory at start,
// and from the current one at every level lookup.
inline constexpr std::string_view kSettingsFileName = "QUILLET.INI";

// The run settings, filled once at start.
struct Settings {
  uint8_t LOGLEVEL = 0;
  std::string LOGPATH;
};

// Reads LOGLEVEL, LOGPATH and the [DRIVES] section from QUILLET.INI in the
// program's own directory through `ini`, and hands the drives to the path
// layer of `env`.
Settings ReadSettings(Env& env, IniFile& ini);
// The program's own directory: `programPath` up to and including its last
// separator ("\" or "/"), or empty when it has none.
std::string ProgramDirOf(const std::string& programPath);
// The path of QUILLET.INI: in the program's own directory.
std::string SettingsPath(Env& env);
// The line of a QUILLET.INI not found at `path`, naming where it was looked
// for: "QUILLET.INI not found in /usr/bin/" (at most 55 characters, a long
// directory keeping its end behind "...").
std::string SettingsNotFoundLine(const std::string& path);
// The LOGLEVEL number of a value: low 8 bits of a signed 32-bit decimal or
// $-hex number, 0 for anything that is not one.
uint8_t LogLevelNumber(std::string_view value);

}  // namespace quillet

#endif  // QUILLET_SETTINGS_SETTINGS_H_
