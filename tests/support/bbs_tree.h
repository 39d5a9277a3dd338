#ifndef QUILLET_TESTS_SUPPORT_BBS_TREE_H_
#define QUILLET_TESTS_SUPPORT_BBS_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/records.h"
#include "support/test_env.h"

namespace quillet::testing {

// What a test user looks like; every byte no field names is filled with
// bytes drawn from `seed`, so a pass that touches one of them shows.
struct UserSpec {
  UserSpec(std::string n, uint16_t lv, std::string exp = "00-00-00", std::string com = "")
      : name(std::move(n)), level(lv), expiry(std::move(exp)), comment(std::move(com)) {}
  std::string name;
  uint16_t level;
  std::string expiry;
  std::string comment;
  uint32_t flags = 0;
  uint32_t credit = 0;
  uint8_t attribute = 0;
  uint8_t attribute2 = 0;
};
UserRecord MakeUser(const UserSpec& spec, uint32_t seed);
// An extended record of seed-drawn bytes.
ExtUserRecord MakeExt(uint32_t seed);

struct TemplateSpec {
  TemplateSpec(std::string n, uint16_t lv = 20, uint16_t days = 30, std::string com = "Validated")
      : name(std::move(n)), level(lv), expireDays(days), comment(std::move(com)) {}
  std::string name;
  uint16_t level;
  uint16_t expireDays;
  std::string comment;
};
// A template whose governed bytes follow `spec` (the rest seed-drawn; switch
// bytes 2, which leave their bits alone).
TemplateRecord MakeTemplate(const TemplateSpec& spec, uint32_t seed);

// CONFIG.PRO in `systemDir`, naming `userFiles` (as written) as the user
// files' directory.
void WriteConfigPro(const std::string& systemDir, const std::string& userFiles);

// A small BBS in a temporary directory:
//   <root>/QUILLET.INI        settings (the program's and the current directory)
//   <root>/PB/CONFIG.PRO      system directory, named by PROBOARD
//   <root>/PB/TEMPLATE.PB
//   <root>/PB/DATA/           user directory, named by CONFIG.PRO
class BbsTree {
 public:
  BbsTree();

  const std::string& root() const { return dir_.path(); }
  std::string systemDir() const { return root() + "/PB"; }
  std::string userDir() const { return root() + "/PB/DATA"; }
  // Native path of a file in the user directory.
  std::string UserFile(const std::string& name) const { return userDir() + "/" + name; }

  void WriteIni(const std::string& text) const;
  void WriteTemplates(const std::vector<TemplateRecord>& templates) const;
  void WriteUsers(const std::vector<UserRecord>& users) const;
  void WriteExts(const std::vector<ExtUserRecord>& exts) const;
  // Raw bytes of a file in the user directory.
  void WriteUserFile(const std::string& name, const std::string& bytes) const;
  std::string ReadUserFile(const std::string& name) const;

  // An environment of the tree: work directory and program directory the
  // root, PROBOARD naming the system directory, clock on 5 March 1996.
  std::unique_ptr<TestEnv> MakeEnv() const;

 private:
  TempDir dir_;
};

// The whole records of `bytes`, cut into `size`-byte pieces.
template <typename Record>
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> out(bytes.size() / sizeof(Record));
  for (size_t i = 0; i < out.size(); ++i) {
    for (size_t b = 0; b < sizeof(Record); ++b) {
      out[i][b] = static_cast<uint8_t>(bytes[i * sizeof(Record) + b]);
    }
  }
  return out;
}

// The whole records of the file at `path`.
template <typename Record>
std::vector<Record> ReadRecords(const std::string& path) {
  return Records<Record>(ReadFile(path));
}

template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) out.append(reinterpret_cast<const char*>(r.data()), r.size());
  return out;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_BBS_TREE_H_
