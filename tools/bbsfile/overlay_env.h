#ifndef QUILLET_TOOLS_BBSFILE_OVERLAY_ENV_H_
#define QUILLET_TOOLS_BBSFILE_OVERLAY_ENV_H_

// A file layer that lets a pass run over a board without changing it. Reads
// reach the board's files as they are; every write, create, rename, second
// name and delete lands elsewhere: names only in the overlay's table of
// names, written bytes in files of a scratch directory. A board file opened
// for writing is copied to the scratch directory only at its first write, so
// reading USERS.BBS, giving it a second name and putting a new file over it
// cost no copy. No handle on a board file is ever open for writing, and no
// lock is taken on one.
//
// Names are compared as DOS compares them: in any case, with either
// separator. A board file is opened for writing as the pass would open it
// (and closed at once), so its refusal is the system's own; a new name is
// refused where the system would refuse this account to make it (a
// directory it may not write to, a read-only mount), with the same code
// and reason. A rename or a delete in such a directory still succeeds here.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace quillet::bbsfile {

class OverlayEnv : public EnvWrapper {
 public:
  // Where a file's bytes are: on the board (`basePath`, read only) until
  // the first write, then in `scratchName` of the scratch directory.
  struct Node {
    Node(Env& scratch, std::string base, std::string name)
        : scratchEnv(scratch), basePath(std::move(base)), scratchName(std::move(name)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // The last name and the last handle gone, its scratch file goes too.
    ~Node();
    bool OnScratch() const { return !scratchName.empty(); }
    Env& scratchEnv;
    std::string basePath;
    std::string scratchName;
  };

  // `board` reads the board, its relative paths taken from `workDir` (the
  // directory the pass is started in; the process's current one when
  // empty), where a new name is asked of the system too; `scratch` makes and
  // opens the scratch files by bare names (its relative paths lie in an
  // empty scratch directory).
  OverlayEnv(Env* board, Env* scratch, std::string workDir)
      : EnvWrapper(board), scratch_(scratch), workDir_(std::move(workDir)) {}

  Code Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Code Rename(const std::string& from, const std::string& to) override;
  Code Replace(const std::string& from, const std::string& to) override;
  Code Link(const std::string& from, const std::string& to) override;
  Code Delete(const std::string& path) override;
  Code Spellings(const std::string& path, std::vector<std::string>* names) override;
  void SetDrives(const DriveMap& drives) override;
  // The drives the settings gave, as the board's layer has them.
  const DriveMap& drives() const { return drives_; }
  Code Inspect(const std::string& path, EntryInfo* info) override;
  LocalTime Now() override;
  std::string ProgramPath() override {
    return programPath_.empty() ? target()->ProgramPath() : programPath_;
  }

  // The path the program is started by, in place of the board env's; its
  // directory holds the settings read at start.
  void SetProgramPath(const std::string& path) { programPath_ = path; }
  // Whether a lock taken on a board file asks the board whether it is free:
  // the lock is taken there and let go at once, so it answers as a pass's
  // lock would (5 while a pass holds it).
  void SetProbeLocks(bool probe) { probeLocks_ = probe; }
  bool ProbesLocks() const { return probeLocks_; }
  Code ProbeLock(const std::string& boardPath);
  // The day the clock shows from now on; the time of day stays the clock's.
  void SetDate(uint16_t year, uint16_t month, uint16_t day);

  // The first failure of the scratch directory to take bytes (a full disk,
  // say), 0 while there is none: a pass that failed after one says nothing
  // about the board.
  Code ScratchFailure() const { return scratchFailure_; }
  const std::string& ScratchFailureWhat() const { return scratchFailureWhat_; }
  void NoteScratchFailure(Code code, const std::string& what);
  // A new file of the scratch directory, created empty.
  Code NewScratchFile(std::string* name, std::unique_ptr<File>* file);
  Env& scratch() { return *scratch_; }

 private:
  // One name of the overlay: the file it stands for, or none when the name
  // was deleted or renamed away. A name that was only opened is still the
  // board's own, in every spelling it has there.
  struct Entry {
    std::shared_ptr<Node> node;
    std::string spelling;
    bool boardSpellings = false;
  };

  Code Wrap(const std::shared_ptr<Node>& node, OpenMode mode, std::unique_ptr<File>* file);
  Code FreeName(const std::string& to);
  // 0 where the system would let this account make the new name `path`,
  // else the code its refusal maps to (the reason kept as for any failure).
  Code MayCreate(const std::string& path);
  Code CreateOnScratch(const std::string& key, const std::string& spelling,
                       std::unique_ptr<File>* file, bool append);
  // The node behind `path` (made for a board file no entry speaks of yet).
  Code Find(const std::string& path, std::shared_ptr<Node>* node, std::string* spelling);

  Env* scratch_;
  std::string workDir_;
  std::map<std::string, Entry> names_;
  std::string programPath_;
  DriveMap drives_;
  bool probeLocks_ = false;
  bool dateSet_ = false;
  uint16_t year_ = 0, month_ = 0, day_ = 0;
  uint64_t scratchCount_ = 0;
  Code scratchFailure_ = kOk;
  std::string scratchFailureWhat_;
};

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_OVERLAY_ENV_H_
