#ifndef QUILLET_TOOLS_BBSFILE_CHECK_RUN_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_RUN_H_

// What bbsfile check learns by running `quillet V` itself over the board
// with every change left out.

#include <cstdint>
#include <map>
#include <string>

#include "check.h"
#include "run/quillet.h"

namespace quillet::bbsfile {

// What `quillet V` started from `workDir` by `program` does, found by
// running it over the board with every change left out (its report), and
// what the listing reads of the settings and the marker.
struct Outcome {
  RunReport report;
  uint16_t code = 0;  // the exit code of the pass (0: it ran to its end)
  bool settingsRead = false;
  uint8_t logLevel = 0;
  std::string logPath;
  std::string userDir;                 // as CONFIG.PRO gives it; empty when not reached
  bool marker = false;                 // an unfinished pass's marker (QUILLET.RUN)
  bool committed = false;              // it is the record of a pass putting its files in place
  std::string usersSource, extSource;  // the files the records were read from
  // Their lengths, once both are open.
  uint64_t usersBytes = 0, extBytes = 0;
  uint64_t waiting = 0, validated = 0;
  std::map<uint16_t, uint64_t> waitingAt;  // level -> waiting users
  std::map<uint16_t, std::string> nameAt;  // level -> template name VALPATH gives ("" none)
  std::string sectionAtLookup;             // the reader's section at the first level lookup
};
Outcome RunPassForCheck(ReadOnlyEnv& env, const std::string& workDir, const std::string& program);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_RUN_H_
