#ifndef QUILLET_SETTINGS_INI_FILE_H_
#define QUILLET_SETTINGS_INI_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/io_buffer.h"
#include "settings/short_text.h"

namespace quillet {

// The settings-file reader over the file layer. `Section` carries over from
// one use to the next; the file's bytes are in use only from IniOpen to
// IniClose (the room for them is kept for the next open). Only the
// routines of the reader change it; the texts of the last line read are
// seen through its accessors.
struct IniFile {
 public:
  explicit IniFile(Env& env) : env_(env) {}
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // The section, key and value of the last key line read.
  const ShortText& section() const { return Section; }
  const ShortText& key() const { return Key; }
  const ShortText& value() const { return Value; }
  // The file was closed, by IniClose or by IniNext at its end.
  bool closed() const { return Closed; }
  bool isOpen() const { return file_ != nullptr; }
  // The file began with a UTF-8 byte-order mark.
  bool byteOrderMark() const { return byteOrderMark_; }
  // The section a later use starts in, as if an earlier file had left it.
  void SetSection(std::string_view section) { Section.assign(section); }

 private:
  friend void IniOpen(IniFile& ini, const std::string& name);
  friend bool IniNext(IniFile& ini);
  friend void IniClose(IniFile& ini);

  // Key and value of a key line (blanks already trimmed, not empty).
  void SplitKeyLine(std::string_view line);

  Env& env_;
  bool Closed = false;
  ShortText Section;
  ShortText Key;
  ShortText Value;
  // The open file, its content up to the first Ctrl-Z (read whole at open:
  // the level lookup opens the file once per validated user) and the read
  // position in it.
  std::unique_ptr<File> file_;
  IoBuffer content_;
  size_t contentLength_ = 0;
  size_t pos_ = 0;
  // The file began with a UTF-8 byte-order mark, which is read as if
  // absent: several Windows editors save one, and the first section behind
  // it would otherwise not be a section.
  bool byteOrderMark_ = false;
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
