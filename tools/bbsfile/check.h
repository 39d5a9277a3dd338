#ifndef QUILLET_TOOLS_BBSFILE_CHECK_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_H_

// bbsfile check: what `quillet V` started from a directory would read, and
// where, and how it would end: the program itself is run over the board
// with every change left out (check_run.cpp), and its report explained.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "run/quillet.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

// Passes reads on and refuses every change (create, append, rename, delete,
// a write to a file opened for writing), noting each one refused; it also
// keeps the drives the settings handed to the path layer. `program` is the
// path the program would be started by.
class ReadOnlyEnv : public EnvWrapper {
 public:
  ReadOnlyEnv(std::unique_ptr<Env> target, std::string program);
  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code SyncDirOf(const std::string& path) override;
  void SetDrives(const DriveMap& drives) override;
  std::string ProgramPath() override;

  const DriveMap& drives() const { return drives_; }
  const std::vector<std::string>& refused() const { return refused_; }

 private:
  std::unique_ptr<Env> own_;
  std::string program_;
  DriveMap drives_;
  std::vector<std::string> refused_;
};

// A DOS path as the file layer would resolve it from `workDir` with
// `drives`: the native path (case variants found), and 0, or 2 / 3 for a
// missing name / directory (3 also for a drive without an entry). With
// `created` the last name need not exist, as for a file to be created.
struct Resolved {
  Code code = kOk;
  std::string native;
};
Resolved ResolveDos(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                    bool created);

// Why this process may not write the file at native path `native` (with
// `create`, make a new name in its directory): 0 when it may, else the
// errno the system gives (EACCES, EROFS, ...). Nothing is opened or made.
int WriteRefusal(const std::string& native, bool create);

// Text from the board's files or the system shown so that no byte of it can
// act on the terminal: printable ASCII and whole UTF-8 letters as they are,
// any other byte as \xNN.
std::string Shown(std::string_view text);

// The step a run ended at, in the words of check's verdict.
std::string StepText(RunStep step);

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

// The warning for a user file found in more than one spelling.
std::string SpellingsMessageFor(const std::string& name, const std::vector<std::string>& shown);

// The command: the listing, the warnings and the verdict on `out`; run by
// root with `rights` kMayTake, with the board account's rights.
int Check(const std::vector<std::string>& args, std::ostream& out, RightsChange rights);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_H_
