#ifndef QUILLET_SETTINGS_INI_FILE_H_
#define QUILLET_SETTINGS_INI_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/io_buffer.h"
#include "settings/short_text.h"

namespace quillet {

// The settings-file reader over the file layer. `Section` carries over from
// one use to the next; the file's bytes are in use only from IniOpen to
// IniClose (the room for them is kept for the next open).
struct IniFile {
  explicit IniFile(Env& e) : env(e) {}
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  Env& env;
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
  // The file began with a UTF-8 byte-order mark, which is read as if
  // absent: several Windows editors save one, and the first section behind
  // it would otherwise not be a section.
  bool byteOrderMark = false;
};

// Opens the file for reading; a failure is fatal.
void IniOpen(IniFile& ini, const std::string& name);
// The next key line: true with Key and Value set; false at the end of the
// file, which closes it.
bool IniNext(IniFile& ini);
// Closes the file and sets Closed.
void IniClose(IniFile& ini);

}  // namespace quillet

#endif  // QUILLET_SETTINGS_INI_FILE_H_
