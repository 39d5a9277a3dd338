#ifndef QUILLET_TOOLS_BBSFILE_CHANGE_TEXT_H_
#define QUILLET_TOOLS_BBSFILE_CHANGE_TEXT_H_

// How the change of one field, as the validation journal holds it, is
// shown to a sysop (history, revert) and to a script (history's TSV).

#include <string>

#include "validate/journal_format.h"

namespace quillet::bbsfile {

// One change on one line: "level 10 -> 20", "comment \"\" -> \"Welcome\""
// (a text quoted, an expiry date bare), "flags +AB -C" (the letters set,
// then those cleared), "attribute.bit4 0 -> 1", "ext.long164 0x00000000 ->
// 0x80000000". Texts are shown as their code page 437 glyphs. A change a
// revert left: "credit left at 900 (the pass set 500)", "flags left at
// +A (the pass set the opposite)".
std::string ChangeText(const FieldChange& c);

// The old and the new value alone, unquoted, for a script. Flags: the
// changed letters that were set before, and those set after ("" for none).
void ChangeValues(const FieldChange& c, std::string* old, std::string* now);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHANGE_TEXT_H_
