#ifndef QUILLET_VALIDATE_PASS_H_
#define QUILLET_VALIDATE_PASS_H_

namespace quillet {

struct Program;

// Makes the backups and opens the four user-file handles.
void ValInit(Program& p);
// The record loop over the backups; closes the four handles.
void CheckUserBase(Program& p);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_H_
