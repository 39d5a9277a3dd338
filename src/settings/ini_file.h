#ifndef QUILLET_SETTINGS_INI_FILE_H_
#define QUILLET_SETTINGS_INI_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_buffer.h"

#include "platform/env.h"
#include "settings/short_text.h"

namespace quillet {

struct Program;

// The settings-file reader's state. `Section` carries over from one use to
// the next; the file's bytes are in use only from IniOpen to IniClose (the
// room for them is kept for the next open).
struct IniFile {
  bool Closed = false;
  ShortText Section;
  ShortText Key;
  ShortText Value;
  // The open file, its content up to the first Ctrl-Z (read whole at open:
  // the level lookup opens the file once per validated user) and the read
  // position in it.
  std::unique_ptr<File> file;
  bool isOpen = false;
  IoBuffer content;
  size_t contentLength = 0;
  size_t pos = 0;
};

// Opens the file for reading; a failure is fatal.
void IniOpen(Program& p, IniFile& ini, const std::string& name);
// The next key line: true with Key and Value set; false at the end of the
// file, which closes it.
bool IniNext(Program& p, IniFile& ini);
// Closes the file and sets Closed.
void IniClose(Program& p, IniFile& ini);

}  // namespace quillet

#endif  // QUILLET_SETTINGS_INI_FILE_H_
