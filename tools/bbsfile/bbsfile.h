#ifndef QUILLET_TOOLS_BBSFILE_BBSFILE_H_
#define QUILLET_TOOLS_BBSFILE_BBSFILE_H_

// bbsfile: a companion tool for sysops and for our own tests and benchmarks.
// It reads and writes the host's files through the program's own record
// layouts (host/records.h) and file layer, so it can never disagree with the
// pass about where a field lies.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/board_names.h"
#include "platform/env.h"

namespace quillet::bbsfile {

// The program's file name, as a board's directory holds it.
#ifdef _WIN32
inline constexpr const char* kProgramFile = "quillet.exe";
#else
inline constexpr const char* kProgramFile = "quillet";
#endif

// A failure the tool reports and ends on with exit status 2.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command line split into positional arguments, options with a value
// ("--users 40") and switches ("--backup").
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> switches;
  bool Has(const std::string& name) const { return values.count(name) || switches.count(name); }
};
// Unknown options and options without their value are ToolErrors.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
                     const std::set<std::string>& switches);
// A whole decimal number in [min, max], or a ToolError naming `option`.
uint64_t NumberOption(const ParsedArgs& a, const std::string& option, uint64_t fallback,
                      uint64_t min, uint64_t max);

// The message for a failed file operation: "what PATH: 2: File not found".
[[noreturn]] void Fail(const std::string& what, const std::string& path, Code code);

// Native path of `name` in directory `dir` (`name` itself when absolute).
std::string InDir(const std::string& dir, const std::string& name);

// Reads a file of fixed-size records in large pieces, one record at a time.
// A file that ends in a fragment shorter than a record has its bytes kept
// apart as the part record.
class RecordReader {
 public:
  // Opens `path` for reading only; a failure is a ToolError.
  RecordReader(Env& env, const std::string& path, size_t recordSize);
  // Whole records in the file.
  uint64_t Records() const { return records_; }
  // The bytes after the last whole record (empty when there are none).
  const std::string& Part() const { return part_; }
  // The next whole record, or nullptr after the last one.
  const uint8_t* Next();

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  size_t recordSize_;
  uint64_t records_ = 0;
  uint64_t handed_ = 0;
  std::string part_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Writes a file anew in large pieces.
class BulkWriter {
 public:
  BulkWriter(Env& env, const std::string& path);
  void Put(const uint8_t* data, size_t n);
  void Put(std::string_view s) { Put(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  // Hands what is buffered to the system and closes; failures are ToolErrors.
  void Close();

 private:
  void Drain();
  std::unique_ptr<File> file_;
  std::string path_;
  std::vector<uint8_t> buffer_;
};

// True when `path` names an existing file (any letter case of its name).
bool Exists(Env& env, const std::string& path);

// printf-style formatting of a short piece (a table cell, a number).
template <typename... T>
std::string Format(const char* fmt, T... v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, v...);
  return buf;
}

// Record bytes shown as their code page 437 glyphs, in UTF-8.
std::string Glyphs(std::string_view bytes);
// `Glyphs` padded with blanks to `width` glyphs (never cut).
std::string PaddedGlyphs(std::string_view bytes, size_t width);
// A user's flag set as letters in user order: bit 0 = A ... bit 31 = 6.
std::string UserFlagLetters(uint32_t flags);
// A template's flag set as letters in template order: bit 31 = A ... bit 0 = 6.
std::string TemplateFlagLetters(uint32_t flags);
// A length-prefixed text whose length byte may claim more than the field
// holds (a damaged record): the value cut to the field's `max` characters.
std::string SafePascal(const uint8_t* rec, size_t off, size_t max);

// Names of the files that make up a user base in a directory.
struct UserBaseFiles {
  std::string users{kUsersName};
  std::string ext{kExtName};
};
// The backups the last pass left.
inline UserBaseFiles BackupFiles() {
  return {std::string(kUsersBackupName), std::string(kExtBackupName)};
}

// The paths of the two files of one user base.
struct UserBasePaths {
  std::string users;
  std::string ext;
};
// Compares user base `a` with `b` user by user, as `diff` shows it (only
// the counts with `summary`); true when they differ. A file that cannot be
// read is a ToolError.
bool CompareUserBases(Env& env, const UserBasePaths& a, const UserBasePaths& b, std::ostream& out,
                      bool summary);

// With `rights` kMayTake in a process of root's, takes for good the rights
// of the board's account, found as a pass of root's finds it from the
// program `program` started in `workDir` (else the owner of `boardDir`, the
// directory the command reads), and says so on the standard error; else
// changes nothing. Called before anything of the board is opened or shown.
// A failure is a ToolError: the tool never goes on as root.
void TakeBoardAccountRights(RightsChange rights, const std::string& program,
                            const std::string& workDir, const std::string& boardDir);
// The board's account as TakeBoardAccountRights finds it over `env` (whose
// TakeRights takes or only names it): empty where the board is root's
// throughout. A failure is a ToolError ending in `why`.
std::string BoardAccount(Env& env, const std::string& boardDir, const std::string& why);

// The path the program is started by, as the shell would hand it over: a
// --program path from the current directory, a bare name searched in PATH;
// without the option, `dir`'s own link where there is one, else the name.
std::string ProgramArg(const ParsedArgs& a, const std::string& dir);
// DIR as an absolute path without a separator at its end.
std::string WorkDirOf(const std::string& dir);

// What every command is handed: the tool's own file layer, how the tool
// was started, the arguments after the command's name, the output, and
// whether it may take the board account's rights (only the tool's own entry
// point lets it; make builds test boards and keeps the caller's).
struct Invocation {
  Env& env;
  std::string argv0;
  std::vector<std::string> args;
  std::ostream& out;
  RightsChange rights;
};

// The commands; each returns the process's exit status. A ToolError is the
// command's failure, which its entry in the table turns into a status.
int Dump(const Invocation& in);
int Make(const Invocation& in);
int Diff(const Invocation& in);
// What quillet V would do, and warnings; changes nothing.
int Check(const Invocation& in);
// Runs the pass over a board that it leaves untouched.
int Preview(const Invocation& in);
// Prints the account whose rights a run of root's takes on the board ("root"
// where it keeps root's); a board of two accounts, or rights that cannot be
// taken, is a ToolError. In a process of root's the rights are taken.
int Account(const Invocation& in);

// One command of the tool: its name, what runs it, and the status its own
// failure ends with.
struct Command {
  const char* name;
  int (*run)(const Invocation&);
  // check and preview keep 2 for a pass that would fail, so their own
  // failure to run is 3, and account's is 3 as theirs; the other commands
  // have no such verdict and fail with 2.
  int failed;
};
// The command called `name`, or nullptr.
const Command* FindCommand(const std::string& name);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_BBSFILE_H_
