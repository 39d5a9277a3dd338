#ifndef QUILLET_VALIDATE_UNDO_H_
#define QUILLET_VALIDATE_UNDO_H_

namespace quillet {

struct Program;

// Puts the user files back as the failed pass found them: for USERS, then
// USERSPB, the new file goes, and the backup that the pass made (or kept
// from an unfinished pass) takes the live name again; then the marker goes.
// A step that fails stops the undo with one level-0 line, and the marker is
// left naming exactly the backups that are still complete, so the next pass
// rebuilds from them. Never ends the run.
void UndoPass(Program& p);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_UNDO_H_
