// What bbsfile check learns by running the pass itself: `quillet V` over an
// overlay of the board that refuses what the system would refuse this
// account and throws away what the pass writes. The settings and the
// marker are read here too, through the program's own readers, for the
// listing.

#include <string>

#include "check.h"
#include "check_run.h"
#include "discard_env.h"
#include "pass_run.h"
#include "platform/end.h"
#include "progress.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "validate/marker.h"

namespace quillet::bbsfile {

Outcome RunPassForCheck(ReadOnlyEnv& env, const std::string& workDir, const std::string& program) {
  Outcome f;
  // The settings as the run reads them at start, for the listing; they
  // also hand the drives to `env`.
  IniFile ini(env);
  try {
    Settings s = ReadSettings(env, ini);
    f.settingsRead = true;
    f.logLevel = s.LOGLEVEL;
    f.logPath = s.LOGPATH;
    f.sectionAtLookup = ini.section().str();
  } catch (const RunEnd&) {
  }

  auto board = NewSystemEnv(program, workDir);
  DiscardEnv scratch;
  PassRun run(*board, scratch, workDir, program);
  // A pass running now holds the lock the one foreseen would wait for.
  run.env().SetProbeLocks(true);
  // A large board takes seconds: a terminal is shown how far it is.
  Progress progress("reading users", 0);
  RunReport r = run.Run(nullptr, progress);

  f.report = r;
  f.code = static_cast<uint16_t>(r.code);
  f.userDir = r.seen.userDir;
  f.usersSource = r.seen.usersSource;
  f.extSource = r.seen.extSource;
  f.usersBytes = r.seen.usersBytes;
  f.extBytes = r.seen.extBytes;
  f.validated = r.counts.validated;
  for (const auto& [level, tally] : r.counts.byLevel) {
    f.waiting += tally.waiting;
    f.waitingAt[level] = tally.waiting;
    if (tally.lookedUp) f.nameAt[level] = tally.templateName;
  }
  if (!f.userDir.empty()) {
    try {
      PassMarker m = FindMarker(env, f.userDir);
      f.marker = m.found;
      f.committed = m.committed;
    } catch (const RunEnd&) {
      // A marker that cannot be read is the pass's failure, reported there.
    }
  }
  return f;
}

}  // namespace quillet::bbsfile
