/*
 * Builds the records and files a test board consists of. A user or template record is first filled
 * with bytes drawn from a seed, then its named fields are written over them; the write methods
 * turn records into raw bytes and put them at their place in the tree. The constructor lays down
 * CONFIG.PRO, an empty TEMPLATE.PB and the user directory, but no user files.
 */
#include "support/bbs_tree.h"

#include <filesystem>
#include <stdexcept>

namespace quillet::testing {

namespace {

// A small deterministic generator; the same seed gives the same bytes.
class Bytes32 {
 public:
  explicit Bytes32(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    // The shifts and xors in Next turn zero into zero, so a zero state would give nothing but zero
    // bytes.
    if (state_ == 0) state_ = 1;
  }
  uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<uint8_t>(state_ >> 11);
  }

 private:
  uint32_t state_;
};

template <typename Record>
void Fill(Record& r, uint32_t seed) {
  Bytes32 gen(seed);
  for (uint8_t& b : r) b = gen.Next();
}

}  // namespace

UserRecord MakeUser(const UserSpec& spec, uint32_t seed) {
  UserRecord u;
  // Filling has to come first; after the setters it would wipe out the fields of the spec.
  Fill(u, seed);
  user::SetName(u, spec.name);
  user::SetLevel(u, spec.level);
  user::SetExpiryDate(u, spec.expiry);
  user::SetComment(u, spec.comment);
  user::SetFlags(u, spec.flags);
  user::SetCredit(u, spec.credit);
  user::SetAttribute(u, spec.attribute);
  user::SetAttribute2(u, spec.attribute2);
  return u;
}

ExtUserRecord MakeExt(uint32_t seed) {
  ExtUserRecord x;
  // The xor starts the generator elsewhere than for the user record made from the same seed, so
  // the two do not share their bytes.
  Fill(x, seed ^ 0x5A5A5A5Au);
  return x;
}

TemplateRecord MakeTemplate(const TemplateSpec& spec, uint32_t seed) {
  TemplateRecord t;
  Fill(t, seed ^ 0xC3C3C3C3u);
  tmpl::SetName(t, spec.name);
  tmpl::SetComment(t, spec.comment);
  tmpl::SetU16(t, tmpl::kLevel, spec.level);
  tmpl::SetU16(t, tmpl::kExpireDays, spec.expireDays);
  for (size_t off : {tmpl::kSwitch165, tmpl::kSwitch166, tmpl::kSwitch167, tmpl::kSwitch168,
                     tmpl::kSwitch169, tmpl::kSwitch170}) {
    tmpl::SetByte(t, off, 2);
  }
  tmpl::SetU32(t, tmpl::kFlagsOn, 0);
  tmpl::SetU32(t, tmpl::kFlagsOff, 0);
  return t;
}

void WriteConfigPro(const std::string& systemDir, const std::string& userFiles) {
  // Zeroed rather than seed-drawn, so the path is all that is set in the record.
  ConfigRecord config{};
  config::SetUserFilesPath(config, userFiles);
  WriteFile(systemDir + "/CONFIG.PRO",
            std::string(reinterpret_cast<const char*>(config.data()), config.size()));
}

BbsTree::BbsTree() {
  std::string users = userDir() + "/";
  // The path goes into a field of fixed width, trailing slash included; too long a temporary
  // directory stops the test here with a clear message.
  if (users.size() > config::kUserFilesPathWidth) {
    throw std::runtime_error("temporary directory too long for CONFIG.PRO: " + users);
  }
  WriteConfigPro(systemDir(), users);
  WriteTemplates({});
  std::filesystem::create_directories(userDir());
}

void BbsTree::WriteIni(const std::string& text) const {
  WriteFile(root() + "/QUILLET.INI", text);
}

void BbsTree::WriteTemplates(const std::vector<TemplateRecord>& templates) const {
  WriteFile(systemDir() + "/TEMPLATE.PB", Bytes(templates));
}

void BbsTree::WriteUsers(const std::vector<UserRecord>& users) const {
  WriteUserFile("USERS.BBS", Bytes(users));
}

void BbsTree::WriteExts(const std::vector<ExtUserRecord>& exts) const {
  WriteUserFile("USERSPB.BBS", Bytes(exts));
}

void BbsTree::WriteUserFile(const std::string& name, const std::string& bytes) const {
  WriteFile(UserFile(name), bytes);
}

std::string BbsTree::ReadUserFile(const std::string& name) const {
  return ReadFile(UserFile(name));
}

std::unique_ptr<TestEnv> BbsTree::MakeEnv() const {
  auto env = std::make_unique<TestEnv>(root());
  env->environment = {"PATH=/usr/bin", "PROBOARD=" + systemDir()};
  env->programPath = root() + "/quillet";
  return env;
}

}  // namespace quillet::testing
