// The settings-file lint of bbsfile check.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "check_ini.h"
#include "check_listing.h"
#include "platform/end.h"
#include "settings/ini_file.h"
#include "settings/settings.h"

namespace quillet::bbsfile {

namespace {

// A LOGLEVEL text that is a way of writing 0, not a mistake that reads as 0.
bool WritesZero(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  if (i < v.size() && v[i] == '$') ++i;
  if (i == v.size()) return false;
  for (; i < v.size(); ++i) {
    if (v[i] != '0') return false;
  }
  return true;
}

// The section a key of the program's settings belongs to ("" for none).
std::string SettingsSectionOf(const std::string& key) {
  if (key == "LOGLEVEL") return "GENERAL";
  if (key == "LOGPATH") return "PATHS";
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return "DRIVES";
  return "";
}

// Stands for "no section line read yet": no section line can give it.
constexpr const char* kNoSection = "\x01";

}  // namespace

bool IsLevelKey(const std::string& key) {
  if (key.empty() || key.size() > 5) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return std::to_string(std::stoul(key)) == key && std::stoul(key) <= 65535;
}

IniScan LintIni(Env& env, const std::string& path, const std::string& label, bool settings,
                bool lookups, const std::string& section, Listing& l,
                std::vector<ValpathEntry>* valpath) {
  IniScan scan;
  IniFile ini(env);
  ini.SetSection(kNoSection);
  try {
    IniOpen(ini, path);
  } catch (const RunEnd&) {
    return scan;
  }
  // The byte-order mark is read as if absent; the reader says it was there.
  scan.byteOrderMark = ini.byteOrderMark();
  // The settings keys in their sections, in the order given: the last counts.
  std::map<std::string, std::vector<std::string>> given;
  while (IniNext(ini)) {
    ++scan.keyLines;
    std::string sec = ini.section().str(), key = ini.key().str(), value = ini.value().str();
    const bool above = sec == kNoSection;
    if (above) sec = section;
    std::string where =
        label + (above ? " (above the first section) " : " [" + Shown(sec) + "] ") + Shown(key);
    if (key.find('\t') != std::string::npos || value.find('\t') != std::string::npos) {
      l.Warn(where + ": a tab, which is not a blank here: write blanks instead");
    } else if (size_t eq = key.find('='); eq != std::string::npos) {
      l.Warn(where + ": no blank before \"=\", so the key is read as " + Shown(key) +
             " and matches nothing: write " + Shown(key.substr(0, eq)) + " = " + Shown(value));
    }
    if (settings && above && !SettingsSectionOf(key).empty()) {
      l.Warn(label + ": " + Shown(key) + " = " + Shown(value) +
             " stands above the first section, so the settings reader passes it over: move it "
             "under [" +
             SettingsSectionOf(key) + "]");
    }
    if (settings && sec == "GENERAL" && key == "LOGLEVEL" && LogLevelNumber(value) == 0 &&
        !WritesZero(value)) {
      l.Warn(where + " = " + Shown(value) +
             " reads as 0 (errors only): write a whole number alone, such as LOGLEVEL = 4");
    }
    if (settings && !above && !SettingsSectionOf(key).empty() && SettingsSectionOf(key) == sec) {
      given["[" + sec + "] " + key].push_back(key + " = " + value);
    }
    if (lookups && above && IsLevelKey(key)) scan.levelsAbove.push_back({key, value, true});
    if (lookups && sec == "VALPATH") valpath->push_back({key, value, above});
  }
  std::string last = ini.section().str();
  scan.sections = last != kNoSection;
  scan.lastSection = scan.sections ? last : section;
  for (const auto& [what, lines] : given) {
    if (lines.size() < 2) continue;
    l.Warn(label + " " + Shown(what) + " is given " + std::to_string(lines.size()) +
           " times, and the settings reader takes the last, " + Shown(lines.back()) +
           ": delete the others");
  }
  return scan;
}

}  // namespace quillet::bbsfile
