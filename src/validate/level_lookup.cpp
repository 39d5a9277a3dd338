#include "validate/level_lookup.h"

#include <string>

#include "log/log.h"
#include "log/trace.h"
#include "settings/ini_file.h"
#include "settings/settings.h"

namespace quillet {

namespace {

// A value written between double quotes loses one pair here (the reader has
// taken off another); a lone double quote counts as both ends.
std::string WithoutQuotes(std::string_view v) {
  if (!v.empty() && v.front() == '"' && v.back() == '"') {
    v.remove_suffix(1);
    if (!v.empty()) v.remove_prefix(1);
  }
  return std::string(v);
}

}  // namespace

std::string NewLevel(LogChannel& log, IniFile& ini, const std::string& OldLevel) {
  Trace(log, "Function NewLevel(OldLevel: String): String;");
  LogWrite(log, "Opening to read: " + std::string(kSettingsFileName), kLogFileOpen);
  // The bare name: the current directory's file, read afresh for every user.
  IniOpen(ini, std::string(kSettingsFileName));
  while (IniNext(ini)) {
    if (ini.section() == "VALPATH" && ini.key() == OldLevel) {
      std::string name = WithoutQuotes(ini.value());
      IniClose(ini);
      return name;
    }
  }
  // IniNext has closed the file at its end.
  if (!ini.closed()) IniClose(ini);
  return std::string();
}

}  // namespace quillet
