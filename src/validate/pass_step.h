#ifndef QUILLET_VALIDATE_PASS_STEP_H_
#define QUILLET_VALIDATE_PASS_STEP_H_

namespace quillet {

// The steps of a run of `quillet V`, in the order it takes them: the run
// notes each as it begins it, so a run that ends early says where.
enum class RunStep {
  kStart,            // before the settings
  kProgramSettings,  // QUILLET.INI of the program's directory
  kLogFile,          // the log file (a board file refused as the log included)
  kConfig,           // CONFIG.PRO, for the user directory
  kLock,             // the lock of the user files
  kSpellings,        // one user file in two spellings
  kLinks,            // user files that are links
  kMarker,           // the marker of an unfinished pass
  kEarlierPass,      // finishing or clearing what an earlier pass left
  kCreate,           // the new user files beside the live ones
  kUserFiles,        // opening the user files
  kValidating,       // the record loop
  kPutInPlace,       // the new files to the disk and in place
  kClosing,          // the end line and the log's close
};

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_STEP_H_
