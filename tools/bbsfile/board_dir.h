#ifndef QUILLET_TOOLS_BBSFILE_BOARD_DIR_H_
#define QUILLET_TOOLS_BBSFILE_BOARD_DIR_H_

// Where a board's files lie, from the directory a command is given. DIR is
// the board's directory, the one that holds CONFIG.PRO and TEMPLATE.PB, as
// the program started there finds them; with --dosbox DIR is the DOSBox
// drive and the board is DIR/PB. The user files are where CONFIG.PRO says,
// read through QUILLET.INI's [DRIVES] as the pass reads it. A directory
// without CONFIG.PRO is taken as a directory of user files itself (a copy
// of a board's users, a test board): there is no other place it could mean.

#include <string>

#include "platform/env.h"

namespace quillet::bbsfile {

struct BoardPlace {
  std::string given;     // DIR as the command line names it
  std::string boardDir;  // the board's directory; DIR itself without CONFIG.PRO
  std::string userDir;   // the directory of the user files
  bool viaConfig = false;
};

// Looks at names only, reading no file of the board: what DIR (with
// `dosbox`, DIR/PB) is. The user files are then known only without
// CONFIG.PRO; FindUserFiles finds them otherwise.
BoardPlace PlaceBoard(Env& env, const std::string& dir, bool dosbox);

// Reads the board's QUILLET.INI and CONFIG.PRO to find its user files;
// a failure is a ToolError that says what is missing.
void FindUserFiles(BoardPlace& place);

// Both steps, for a command that takes no account's rights in between.
BoardPlace LocateBoard(Env& env, const std::string& dir, bool dosbox);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_BOARD_DIR_H_
