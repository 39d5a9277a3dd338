#ifndef QUILLET_TOOLS_BBSFILE_CHECK_LISTING_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_LISTING_H_

// The listing bbsfile check prints, section by section, with the warnings
// gathered for the end; what every section is handed; and the way a path
// and the advice about it are written.

#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "check.h"
#include "check_run.h"
#include "host/host_dirs.h"
#include "platform/env.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

// The listing on `out`: a head for each section, its lines in two columns,
// and the warnings kept for the end.
struct Listing {
  std::ostream& out;
  std::vector<std::string> warnings;
  // Each warning about a failure: its index in `warnings`, and its step.
  std::vector<std::pair<size_t, std::optional<RunStep>>> failures;
  void Head(const std::string& title) { out << "\n" << title << "\n"; }
  void Line(const std::string& label, const std::string& text) {
    out << "  " << label;
    if (label.size() < 14) out << std::string(14 - label.size(), ' ');
    out << " " << text << "\n";
  }
  void Warn(const std::string& text) { warnings.push_back(text); }
  // A warning about what makes the pass fail at `step` (none for one that
  // fails whichever step meets it first).
  void WarnFailure(std::optional<RunStep> step, const std::string& text) {
    failures.push_back({warnings.size(), step});
    Warn(text);
  }
  // The warning that explains a failure at `step`, or nullptr.
  const std::string* Explaining(RunStep step) const {
    const std::string* any = nullptr;
    for (const auto& [index, at] : failures) {
      if (at == step) return &warnings[index];
      if (!at && any == nullptr) any = &warnings[index];
    }
    return any;
  }
};

// What every section of the listing is handed: the board as the pass would
// see it, what running the pass found, and the listing it adds to.
struct Context {
  ReadOnlyEnv& env;
  std::string workDir;
  Outcome f;
  Listing& l;
  HostDirs dirs;
  // The drives without a [DRIVES] entry, with what is on each.
  std::map<char, std::vector<std::string>> unmapped;
  bool boardRights = false;      // check runs with the rights it took from the board's account
  bool programSearched = false;  // the program was found in PATH, as cmd finds it
  // Who the advice asks to be given a right.
  std::string Account() const { return boardRights ? "the board's account" : "this account"; }
  Context(ReadOnlyEnv& e, std::string w, Listing& li)
      : env(e), workDir(std::move(w)), l(li), dirs(e) {}
};

// "C:\PB\CONFIG.PRO -> /srv/bbs/c/PB/CONFIG.PRO": the path and the native
// path it resolves to, in the spelling found on the disk.
std::string Arrow(const std::string& workDir, const DriveMap& drives, const std::string& dos);

// The path as Arrow shows it, and whether it is there.
std::string Where(const std::string& workDir, const DriveMap& drives, const std::string& dos,
                  Code* code = nullptr);

// The advice for a file the pass must write that lies on a file system
// mounted read-only.
std::string ReadOnlyAdvice(const std::string& nativeDir);

// The Windows command that clears the read-only attribute of `native`.
std::string AttribCommand(const std::string& native);

// `name` in the directory `dos`, with the separator `dos` uses.
std::string InsideDos(const std::string& dos, const std::string& name);

// The directory of a native file path, for the advice.
std::string DirOf(const std::string& native);

// The warning for a user file, or the user-files directory, that the pass
// must write and this account may not: `what` names it, `ends` says how
// the pass ends.
std::string WriteRefused(Context& c, const std::string& what, const std::string& native,
                         bool directory, const std::string& ends);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_LISTING_H_
