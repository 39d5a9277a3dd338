#ifndef QUILLET_VALIDATE_JOURNAL_H_
#define QUILLET_VALIDATE_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace quillet {

struct LogChannel;

// A pass's entry in the validation journal (the lines:
// journal_format.h). The entry is begun at the pass's first user, written
// with the new files, whole and on the disk before the marker, and marked
// done once the new files are in place, before the marker goes: so the
// entries marked done are exactly the passes that took effect. A pass that
// fails takes its entry away again; one a crash cut short stays without
// done, unless the next run finishes that pass.
class JournalWriter {
 public:
  JournalWriter(Env& env, LogChannel& log) : env_(env), log_(log) {}
  ~JournalWriter() { (void)Close(); }
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Opens the journal of user directory `dir` where there is one; an entry
  // an earlier run left open gets its done line where `earlierTookEffect`
  // (the pass whose marker was finished), or where a new file it names is
  // under its live name (the pass got that far, whatever became of its
  // marker). Failures end the run.
  void Start(const std::string& dir, bool earlierTookEffect);
  // The number the entry of this pass takes.
  uint64_t entry() const { return next_; }
  bool begun() const { return begun_; }
  // Begins the entry with its first line; a journal made here gets the
  // access bits of `access` (that of USERS.BBS).
  void Begin(const std::string& first, const FileAccess& access);
  // One line of the begun entry.
  void Write(const std::string& line);
  // The end line, then the journal and, where it was made, its directory
  // handed to the disk.
  void Seal(uint64_t users, const FileId& usersFile, const FileId& extFile);
  // The entry took effect.
  Code Done();
  // The entry never took effect: it is taken away again (the journal cut
  // back to the length it had before it, or deleted where this pass made
  // it), which needs no free space. Where that fails, an undone line is
  // tried; else the next run writes it. Never ends the run.
  void TakeBack();
  Code Close();

 private:
  Code Flush();
  Code Append(const std::string& text);

  Env& env_;
  LogChannel& log_;
  std::string dir_;
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  uint64_t before_ = 0;  // its length before this entry
  uint64_t next_ = 1;
  bool begun_ = false;
  bool made_ = false;       // made by this pass
  bool brokenEnd_ = false;  // its last line has no line end
  bool settled_ = false;
  std::string buffer_;
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_JOURNAL_H_
