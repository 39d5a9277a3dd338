/*
 * Builds the text of the extra messages a pass logs about undoing, finishing or keeping user
 * files. Each function returns a new string and logs nothing itself, so the caller chooses the
 * channel and level. No state is shared and the functions can be called in any order. Nothing here
 * enforces kMaxAddedMessage, so new wording has to be counted by hand with its longest name or
 * number.
 */
#include "validate/pass_lines.h"

#include <string>

#include "validate/user_files.h"

namespace quillet {

// The views are turned into strings first because operator+ does not join a std::string and a
// string_view in C++17 or C++20.
std::string UndoneLine(std::string_view backup, std::string_view live) {
  return "Undone: " + std::string(backup) + " is " + std::string(live) + " again";
}

// The file names are spelled out here, so a renamed user file needs this text changed too.
std::string UndoneAllLine() {
  return "Undone: USERS.BBS and USERSPB.BBS are as they were";
}

std::string NotUndoneLine(Code code) {
  return "Not undone: error " + std::to_string(code) + "; run quillet V again";
}

// The fixed text takes 51 of the 55 characters, which leaves room for a four-digit code.
std::string NotSyncedLine(Code code) {
  return "Undone, not yet synced: error " + std::to_string(code) + "; run quillet V again";
}

std::string LeftOverLine(Code code) {
  return "Left over: error " + std::to_string(code) + "; the next pass removes them";
}

std::string PassStandsLine() {
  return "New user files in place; the next pass ends this one";
}

std::string PassDoneLine() {
  return "The pass was done: its new user files are in place";
}

std::string ChangedLine(std::string_view live) {
  return std::string(live) + " changed during the pass: not replaced";
}

std::string FinishedLine(std::string_view live) {
  return "Finished the last pass: " + std::string(live) + " in place";
}

std::string KeptLine(std::string_view live) {
  return std::string(live) + " changed since the last pass: kept";
}

std::string HeldBackLine(std::string_view live) {
  return std::string(live) + " kept, as the other user file changed";
}

std::string OldAgainLine(std::string_view live, std::string_view other) {
  return std::string(live) + " is the old file again, as " + std::string(other) + " is";
}

std::string LeftoversRemovedLine() {
  return "Removed the new files of an unfinished pass";
}

// Equal names mean the live file itself was read, so it is named once; otherwise the source is
// named too, as in "USERS.BBS: owner and group of USERS.BAK not kept".
std::string OwnerNotKeptLine(std::string_view live, std::string_view read) {
  if (live == read) return std::string(live) + ": owner and group not kept";
  return std::string(live) + ": owner and group of " + std::string(read) + " not kept";
}

std::string UserPartLine(size_t bytes) {
  return std::string(kUsersBackupName) + ": part record of " + std::to_string(bytes) +
         " bytes, copied unchanged";
}

std::string ExtPartLine(size_t bytes) {
  return std::string(kExtBackupName) + ": part record of " + std::to_string(bytes) +
         " bytes, zero-padded";
}

// With an 11-character backup name the fixed text comes to 44 characters, so a count of up to 11
// digits fits.
std::string ExtTailLine(uint64_t bytes) {
  return std::string(kExtBackupName) + ": " + std::to_string(bytes) +
         " bytes past the last user, kept";
}

}  // namespace quillet
