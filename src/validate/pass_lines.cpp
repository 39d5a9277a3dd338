/*
 * Builds the text of the log lines a pass adds and returns it; writing it to the log is left to
 * the caller.
 */
#include "validate/pass_lines.h"

#include <string>

#include "validate/marker.h"

namespace quillet {

std::string UndoneLine(std::string_view backup, std::string_view live) {
  return "Undone: " + std::string(backup) + " is " + std::string(live) + " again";
}

std::string NotUndoneLine(Code code) {
  return "Not undone: error " + std::to_string(code) + "; run quillet V again";
}

std::string PassStandsLine() {
  return "The pass is on disk: its new files stay";
}

std::string MarkerStaysLine(Code code) {
  return "The pass is on disk; marker not removed: error " + std::to_string(code);
}

// The longest case is the USERSPB pair: two names of 11 characters and 30 of fixed text make 52,
// inside the limit of 55.
std::string OwnerNotKeptLine(std::string_view live, std::string_view backup) {
  return std::string(live) + ": owner and group of " + std::string(backup) + " not kept";
}

std::string UserPartLine(size_t bytes) {
  return std::string(kUsersBackupName) + ": part record of " + std::to_string(bytes) +
         " bytes, copied unchanged";
}

std::string ExtPartLine(size_t bytes) {
  return std::string(kExtBackupName) + ": part record of " + std::to_string(bytes) +
         " bytes, zero-padded";
}

// The fixed text and the name take 44 characters, so a count of up to 11 digits still fits in 55.
std::string ExtTailLine(uint64_t bytes) {
  return std::string(kExtBackupName) + ": " + std::to_string(bytes) +
         " bytes past the last user, kept";
}

}  // namespace quillet
