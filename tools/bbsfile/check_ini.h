#ifndef QUILLET_TOOLS_BBSFILE_CHECK_INI_H_
#define QUILLET_TOOLS_BBSFILE_CHECK_INI_H_

// bbsfile check's reading of a QUILLET.INI: its key lines as the program's
// own reader takes them, and warnings for those it would pass over or
// misread.

#include <cstddef>
#include <string>
#include <vector>

#include "check_listing.h"
#include "platform/env.h"

namespace quillet::bbsfile {

// A key line of [VALPATH] (or above the first section), as written.
struct ValpathEntry {
  std::string key;
  std::string value;
  bool above = false;  // above the file's first section line
};

// What a scan of a settings file found besides its warnings.
struct IniScan {
  size_t keyLines = 0;
  bool byteOrderMark = false;
  bool sections = false;    // the file has a section line
  std::string lastSection;  // the section the reader is in at the file's end
  // The lines above the first section whose key is a level: the level
  // lookup reads them in the section its previous read ended in.
  std::vector<ValpathEntry> levelsAbove;
};

// Whether `key` is a level as the level lookup writes it: a number in
// 0..65535 without leading zeros or blanks.
bool IsLevelKey(const std::string& key);

// The key lines of a settings file as the program's reader reads them, and
// the warnings about what it would pass over, on `l` under `label`. With
// `settings` the file is read as the program's settings; with `lookups` as
// the level lookup's file, whose [VALPATH] lines go to `valpath`. `section`
// is the reader's section when it opens the file (it carries over from its
// previous read).
IniScan LintIni(Env& env, const std::string& path, const std::string& label, bool settings,
                bool lookups, const std::string& section, Listing& l,
                std::vector<ValpathEntry>* valpath);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_CHECK_INI_H_
