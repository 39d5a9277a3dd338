/*
 * Looks up each user file name's spellings in the user directory, logs a line for a name that has
 * two or more, and ends the run only once the whole list is checked.
 */
#include "validate/spellings.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/board_names.h"
#include "host/host_dirs.h"
#include "log/log.h"
#include "platform/end.h"
#include "platform/env.h"

namespace quillet {

std::string SpellingsMessage(const std::vector<std::string>& spellings) {
  // Each spelling has the length of its name, 11 at most: three fit.
  size_t named = spellings.size() > 3 ? 2 : spellings.size();
  std::string text = "Keep one of ";
  for (size_t i = 0; i < named; ++i) {
    // Compared with the full count, not with `named`: four spellings give "A, B and 2 more", the
    // one " and " being left for the count, while three give "A, B and C".
    if (i > 0) text += i + 1 == spellings.size() ? " and " : ", ";
    text += spellings[i];
  }
  if (named < spellings.size())
    text += " and " + std::to_string(spellings.size() - named) + " more";
  return text;
}

void CheckSpellings(Env& env, const std::string& userDir, LogChannel& log) {
  bool doubled = false;
  for (std::string_view name : kUserFileNames) {
    std::vector<std::string> spellings;
    if (env.Spellings(userDir + std::string(name), &spellings) != kOk) continue;
    if (spellings.size() < 2) continue;
    LogWrite(log, SpellingsMessage(spellings), kLogError);
    doubled = true;
  }
  // Waits until after the loop so that one run logs every doubled name, not just the first.
  if (doubled) EndRun(kAccessDenied);
}

void CheckSpellings(const HostDirs& dirs, LogChannel& log) {
  CheckSpellings(dirs.env(), dirs.UserDir(), log);
}

}  // namespace quillet
