#ifndef QUILLET_VALIDATE_PASS_H_
#define QUILLET_VALIDATE_PASS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

struct Program;

// Makes the backups and opens the four user-file handles.
void ValInit(Program& p);
// The record loop over the backups; closes the four handles.
void CheckUserBase(Program& p);
// The progress line of a user: "#", the running number right-aligned in 6
// columns (a longer one takes what it needs), ": " and the name.
std::string ProgressText(uint32_t number, std::string_view name);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_PASS_H_
