#ifndef QUILLET_SETTINGS_SHORT_TEXT_H_
#define QUILLET_SETTINGS_SHORT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillet {

// A text of at most 255 characters held in place, as the settings reader's
// fields always were. Assigning one copies the bytes and never allocates:
// the level lookup reads every line of the settings file for every
// validated user.
class ShortText {
 public:
  static constexpr size_t kMax = 255;

  ShortText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  // Keeps the first 255 characters.
  void assign(std::string_view s) {
    // The length in a local: the bytes written could otherwise stand for it.
    size_t n = s.size() < kMax ? s.size() : kMax;
    size_ = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(data_, s.data(), n);  // an empty view may hold no pointer
  }
  // The same, letters a to z made A to Z on the way.
  void assignUpper(std::string_view s) {
    size_t n = s.size() < kMax ? s.size() : kMax;
    size_ = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
      char c = s[i];
      data_[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  void clear() { size_ = 0; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data_[i]; }
  std::string_view view() const { return std::string_view(data_, size_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(data_, size_); }

  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

 private:
  uint8_t size_ = 0;
  char data_[kMax];
};

}  // namespace quillet

#endif  // QUILLET_SETTINGS_SHORT_TEXT_H_
