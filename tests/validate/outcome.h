#ifndef QUILLET_TESTS_VALIDATE_OUTCOME_H_
#define QUILLET_TESTS_VALIDATE_OUTCOME_H_

namespace quillet::testing {

// What a fault point came to. A point run in a child process ends with its
// outcome as exit status, so the values stay clear of a kill's 77 and a lost
// child's 255; 0 is "identical after recovery".
enum Outcome : int {
  kIdentical = 0,
  // A failed run that was undone, after which the next pass was identical.
  kUndoneThenIdentical = 1,
  kNoCompleteCopy = 10,
  kIncompleteBackup = 11,
  kWrongExitCode = 12,
  kWrongReport = 13,
  kNotReached = 14,
  kNotKilled = 15,
  kNewFileNotAPrefix = 16,
  kNotUndone = 17,
  kLiveNameMissing = 18,
  kLiveNotWhole = 19,
  // The pass after the fault, against the clean pass.
  kRerunFailed = 20,
  kUsersDiffer = 21,
  kExtsDiffer = 22,
  kMarkerLeft = 23,
  // The journal does not hold the clean pass as the one entry in effect.
  kJournalDiffers = 24,
};

inline const char* OutcomeName(int o) {
  switch (o) {
    case kIdentical:
      return "identical";
    case kJournalDiffers:
      return "the journal does not hold the pass once, as the clean pass wrote it";
    case kUndoneThenIdentical:
      return "undone, then identical";
    case kNoCompleteCopy:
      return "no complete copy of a user file";
    case kIncompleteBackup:
      return "a backup is an incomplete file";
    case kWrongExitCode:
      return "exit code is not the failure's code";
    case kWrongReport:
      return "report lines wrong on console or in log";
    case kNotReached:
      return "the point was not reached";
    case kNotKilled:
      return "the run did not end at the kill";
    case kNewFileNotAPrefix:
      return "a new file is not a prefix of the clean one";
    case kNotUndone:
      return "the failed pass left the board otherwise than it found it";
    case kLiveNameMissing:
      return "a live name went missing";
    case kLiveNotWhole:
      return "a live name held neither the old nor the new file";
    case kRerunFailed:
      return "the next pass did not end with 0";
    case kUsersDiffer:
      return "USERS.BBS differs from a clean pass";
    case kExtsDiffer:
      return "USERSPB.BBS differs from a clean pass";
    case kMarkerLeft:
      return "marker left behind";
    default:
      return "child lost";
  }
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_VALIDATE_OUTCOME_H_
