#ifndef QUILLET_TOOLS_BBSFILE_CHECK_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_H_

// bbsfile check: what `quillet V` started from a directory would read, and
// where, found through the program's own settings reader, path layer,
// readers and template search, over a file layer that refuses every change.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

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

// The steps of a pass as the forecast names them, in the pass's order; a
// warning about a failure names the step the pass would fail at.
namespace step {
inline constexpr const char* kProgramIni = "reading QUILLET.INI in the program's directory";
inline constexpr const char* kLogFile = "opening the log file";
inline constexpr const char* kConfig = "reading CONFIG.PRO in the system directory";
inline constexpr const char* kLock = "taking the lock of the user files";
inline constexpr const char* kSpellings = "looking for two spellings of a user file";
inline constexpr const char* kLinks = "looking for user files that are links";
inline constexpr const char* kMarker = "reading the marker of an unfinished pass";
inline constexpr const char* kCreate = "making the new user files beside the live ones";
inline constexpr const char* kUserFiles = "opening the user files";
inline constexpr const char* kValidating = "validating the waiting users";
}  // namespace step

// What `quillet V` would do, found by taking the pass's own steps in its
// order with every change left out: where it would end, with which code and
// report, and what it would make of the waiting users.
struct Forecast {
  uint16_t code = 0;    // the exit code a pass would end with (0: none)
  std::string tag;      // the log tag of the report: "*ZEM" before the settings are read
  std::string lastMsg;  // the second line of the report quotes it
  std::string line;     // the pass's own line just before its report, if it writes one
  std::string step;     // the step the pass would end at, in words
  bool settingsRead = false;
  uint8_t logLevel = 0;
  std::string logPath;
  std::string userDir;                 // as CONFIG.PRO gives it; empty when not reached
  bool marker = false;                 // an unfinished pass's marker (QUILLET.RUN)
  bool committed = false;              // it is the record of a pass putting its files in place
  std::string usersSource, extSource;  // the files the records would be read from
  // Their lengths, once both are open.
  uint64_t usersBytes = 0, extBytes = 0;
  uint64_t waiting = 0, validated = 0;
  std::map<uint16_t, uint64_t> waitingAt;  // level -> waiting users
  std::map<uint16_t, std::string> nameAt;  // level -> template name VALPATH gives ("" none)
  std::string sectionAtLookup;             // the reader's section at the first level lookup
};
Forecast ForecastPass(ReadOnlyEnv& env, const std::string& workDir);

// The warning for a user file found in more than one spelling.
std::string SpellingsMessageFor(const std::string& name, const std::vector<std::string>& shown);

// The command: the listing, the warnings and the verdict on `out`; run by
// root with `rights` kMayTake, with the board account's rights.
int Check(const std::vector<std::string>& args, std::ostream& out, RightsChange rights);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_H_
