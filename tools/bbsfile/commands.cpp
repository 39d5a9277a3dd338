// The table of the tool's commands: each one's name, its function and the
// status its own failure ends with.

#include "commands.h"

#include <string>

namespace quillet::bbsfile {

namespace {

constexpr Command kCommands[] = {
    {"dump", Dump, 2},       {"make", Make, 2},       {"check", Check, 3},
    {"diff", Diff, 2},       {"account", Account, 3}, {"preview", Preview, 3},
    {"history", History, 2}, {"revert", Revert, 2},
};

}  // namespace

const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace quillet::bbsfile
