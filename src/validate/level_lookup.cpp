#include "validate/level_lookup.h"

#include "log/log.h"
#include "run/init.h"
#include "run/program.h"
#include "settings/ini_file.h"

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

std::string NewLevel(Program& p, const std::string& OldLevel) {
  Trace(p, "Function NewLevel(OldLevel: String): String;");
  LogWrite(p, "Opening to read: QUILLET.INI", kLogFileOpen);
  // The bare name: the current directory's file, read afresh for every user.
  IniOpen(p, p.ini, "QUILLET.INI");
  while (IniNext(p, p.ini)) {
    if (p.ini.Section == "VALPATH" && p.ini.Key == OldLevel) {
      std::string name = WithoutQuotes(p.ini.Value);
      IniClose(p, p.ini);
      return name;
    }
  }
  // IniNext has closed the file at its end.
  if (!p.ini.Closed) IniClose(p, p.ini);
  return std::string();
}

}  // namespace quillet
