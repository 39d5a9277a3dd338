// A sysop's story with the real programs: a night's pass validates 30 users
// of a board of 10,000 with a wrong template; the board runs a day on what
// it left (new callers, the sysop's own edits, a user deleted and the user
// files packed); the next morning the pass is reverted, first looked at
// with --dry-run, then done; the template is mended and the next pass
// validates the users again. The revert must put back what the pass set
// and nobody touched since, and keep everything the day did.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/records.h"
#include "platform/fs_path.h"
#include "support/bbs_tree.h"
#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

// A board's two user files as records; record n of one belongs to record n
// of the other.
struct UserBase {
  std::vector<UserRecord> users;
  std::vector<ExtUserRecord> exts;
};

UserBase Load(const std::string& dir, const char* users, const char* exts) {
  return {ReadRecords<UserRecord>(dir + "/" + users), ReadRecords<ExtUserRecord>(dir + "/" + exts)};
}
UserBase Live(const std::string& dir) {
  return Load(dir, "USERS.BBS", "USERSPB.BBS");
}
void Save(const std::string& dir, const UserBase& b) {
  WriteFile(dir + "/USERS.BBS", Bytes(b.users));
  WriteFile(dir + "/USERSPB.BBS", Bytes(b.exts));
}

// What a revert must leave of one record: the day's record, with each
// governed field that still holds what the pass set back at its value
// before the pass (a text with every byte of its room, flags letter by
// letter); a field changed since keeps the day's value.
template <typename Record>
Record Reverted(RecordKind kind, const Record& before, const Record& pass, const Record& day) {
  Record want = day;
  for (const FieldDef& f : GovernedFields()) {
    if (f.record != kind) continue;
    if (f.kind == FieldKind::kText) {
      bool same = std::equal(day.begin() + f.offset, day.begin() + f.offset + f.width,
                             pass.begin() + f.offset);
      if (same)
        std::copy(before.begin() + f.offset, before.begin() + f.offset + f.width,
                  want.begin() + f.offset);
      continue;
    }
    uint32_t now = FieldNumber(f, day.data());
    uint32_t set = FieldNumber(f, pass.data());
    uint32_t was = FieldNumber(f, before.data());
    if (f.kind == FieldKind::kLetters) {
      uint32_t same = ~(now ^ set);
      SetFieldNumber(f, want.data(), (now & ~same) | (was & same));
    } else if (now == set) {
      SetFieldNumber(f, want.data(), was);
    }
  }
  return want;
}

// Every file of a directory with its bytes, but the program.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(FsPath(dir))) {
    std::string name = PathText(e.path().filename());
    if (name.rfind("quillet", 0) == 0) continue;
    files[name] = ReadFile(dir + "/" + name);
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The lines of a revert's report about users: one for each user, and one
// for each user not found.
std::vector<std::string> UserLines(const std::string& out) {
  std::vector<std::string> users;
  for (const std::string& l : Lines(out)) {
    if (l.rfind("  #", 0) == 0 || l.rfind("  not found: ", 0) == 0) users.push_back(l);
  }
  return users;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A board's user names are its users' own: the board takes no second
// caller of a name. bbsfile make draws names from short lists; a name
// drawn before gets its record number.
void MakeNamesUnique(const std::string& dir) {
  UserBase b = Live(dir);
  std::set<std::string> seen;
  for (size_t i = 0; i < b.users.size(); ++i) {
    std::string name = user::Name(b.users[i]);
    if (!seen.insert(name).second) user::SetName(b.users[i], name + " " + std::to_string(i + 1));
  }
  Save(dir, b);
}

class RevertStory : public CommandTest {};

TEST_F(RevertStory, AWrongTemplatesPassIsPutBackAndTheDayKept) {
  // 30 of 10,000 users wait, at the levels of NEWUSER, SUPPORTER and REGULAR.
  MadeBoard b(BoardRecipe().Users(10000).Seed(7).Eligible("0.003").NoOriginals());
  MakeNamesUnique(b.dir);
  const std::string templatePath = b.dir + "/TEMPLATE.PB";
  const std::vector<TemplateRecord> mended = ReadRecords<TemplateRecord>(templatePath);
  ASSERT_EQ(mended.size(), 3u);
  ASSERT_EQ(tmpl::Name(mended[0]), "NEWUSER");
  // The sysop's slip: NEWUSER gives the sysop's level and comment.
  std::vector<TemplateRecord> wrong = mended;
  tmpl::SetU16(wrong[0], tmpl::kLevel, 255);
  tmpl::SetComment(wrong[0], "Co-sysop");
  WriteFile(templatePath, Bytes(wrong));

  CommandResult night = b.Quillet({"V"});
  ASSERT_EQ(night.status, 0) << night.out;
  const UserBase before = Load(b.dir, "USERS.BAK", "USERSPB.BAK");
  const UserBase pass = Live(b.dir);
  ASSERT_EQ(before.users.size(), 10000u);
  std::vector<size_t> validated;  // record - 1
  for (size_t i = 0; i < before.users.size(); ++i) {
    if (before.users[i] != pass.users[i] || before.exts[i] != pass.exts[i]) validated.push_back(i);
  }
  ASSERT_EQ(validated.size(), 30u);

  // ---- The day, on the files the pass left.
  UserBase day = pass;
  std::vector<int64_t> from(day.users.size());  // each record's index before the pass; -1: new
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<int64_t>(i);
  // The sysop's edits: a level (to SUPPORTER's), a credit, the comment
  // (a hold), and two flag letters: one the pass set or cleared, one it
  // left alone.
  const size_t byLevel = validated[0], byCredit = validated[1], byComment = validated[3];
  user::SetLevel(day.users[byLevel], 10);
  user::SetCredit(day.users[byCredit], 4242);
  user::SetComment(day.users[byComment], "~Asked for a voice call");
  size_t byFlag = 0;
  uint32_t passLetter = 0;
  for (size_t i : validated) {
    uint32_t changed = user::Flags(before.users[i]) ^ user::Flags(pass.users[i]);
    if (i != byLevel && i != byCredit && i != byComment && changed != 0 && ~changed != 0) {
      byFlag = i;
      passLetter = changed & (~changed + 1);
      break;
    }
  }
  ASSERT_NE(passLetter, 0u) << "no validated user whose flags the pass changed";
  const uint32_t otherLetter =
      ~(user::Flags(before.users[byFlag]) ^ user::Flags(pass.users[byFlag]));
  const uint32_t keptLetter = otherLetter & (~otherLetter + 1);
  user::SetFlags(day.users[byFlag], user::Flags(day.users[byFlag]) ^ passLetter ^ keptLetter);

  // New callers at the end: two waiting, one held, one validated by hand.
  std::vector<UserSpec> callers = {UserSpec("Zo\x89 Newcomer", 5), UserSpec("Ned Newcomer", 10),
                                   UserSpec("Held Caller", 5, "00-00-00", "~Who is this?"),
                                   UserSpec("Known Caller", 20, "06-30-99", "Sysop's brother")};
  for (size_t i = 0; i < callers.size(); ++i) {
    day.users.push_back(MakeUser(callers[i], static_cast<uint32_t>(900 + i)));
    day.exts.push_back(MakeExt(static_cast<uint32_t>(900 + i)));
    from.push_back(-1);
  }
  // Two users deleted and the files packed: one the pass did not validate
  // before every validated user, so that all of them move up, and one it
  // validated, so that those after it move up two.
  size_t unvalidated = 0;
  while (unvalidated == validated[0]) ++unvalidated;
  ASSERT_LT(unvalidated, validated[0]);
  const size_t deleted = validated[15];
  for (size_t gone : {deleted, unvalidated}) {  // the later first
    day.users.erase(day.users.begin() + static_cast<std::ptrdiff_t>(gone));
    day.exts.erase(day.exts.begin() + static_cast<std::ptrdiff_t>(gone));
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(gone));
  }
  Save(b.dir, day);

  // What the revert must make of the day's files.
  UserBase want = day;
  std::map<size_t, size_t> now;  // index before the pass -> index now, of the validated
  for (size_t j = 0; j < want.users.size(); ++j) {
    if (from[j] < 0) continue;
    size_t i = static_cast<size_t>(from[j]);
    if (before.users[i] == pass.users[i] && before.exts[i] == pass.exts[i]) continue;
    now[i] = j;
    want.users[j] = Reverted(RecordKind::kUser, before.users[i], pass.users[i], day.users[j]);
    want.exts[j] = Reverted(RecordKind::kExt, before.exts[i], pass.exts[i], day.exts[j]);
  }
  ASSERT_EQ(now.size(), 29u);

  // ---- The morning: first what the revert would do, which changes nothing.
  const std::map<std::string, std::string> untouched = Snapshot(b.dir);
  CommandResult dry = b.Bbsfile({"revert", b.dir, "--pass", "last", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_TRUE(Snapshot(b.dir) == untouched) << "the dry run changed a file";
  EXPECT_TRUE(Has(dry.out, " users; ")) << dry.out;
  EXPECT_TRUE(Has(dry.out,
                  " fields left as the board has them since; 1 user not found. Nothing "
                  "was changed.\n"))
      << dry.out;

  CommandResult revert = b.Bbsfile({"revert", b.dir, "--pass", "last"});
  ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
  // The dry run listed exactly what the revert did, user by user.
  std::vector<std::string> done = UserLines(revert.out);
  EXPECT_EQ(UserLines(dry.out), done);
  ASSERT_EQ(done.size(), 30u) << revert.out;
  EXPECT_TRUE(Has(revert.out, "Put back ")) << revert.out;
  EXPECT_TRUE(Has(revert.out,
                  " of 29 users; 3 fields left as the board has them since; 1 user "
                  "not found. The old user files are the backups.\n"))
      << revert.out;
  auto lineOf = [&](size_t i) {
    std::string head =
        "  #" + std::to_string(now.at(i) + 1) + " (was #" + std::to_string(i + 1) + ")  ";
    for (const std::string& l : done) {
      if (l.rfind(head, 0) == 0) return l;
    }
    return "no line begins " + head;
  };
  EXPECT_TRUE(Has(lineOf(byLevel), "level left at 10 (the pass set ")) << lineOf(byLevel);
  EXPECT_TRUE(Has(lineOf(byCredit), "credit left at 4242 (the pass set ")) << lineOf(byCredit);
  EXPECT_TRUE(Has(lineOf(byComment), "comment left at \"~Asked for a voice call\"") &&
              Has(lineOf(byComment), "; not waiting for validation"))
      << lineOf(byComment);
  // The letter the sysop turned back is as before the pass already: neither
  // put back nor left; the pass's other letters go back.
  EXPECT_FALSE(Has(lineOf(byFlag), "flags left at ")) << lineOf(byFlag);
  EXPECT_TRUE(Has(lineOf(byFlag), ", flags ")) << lineOf(byFlag);
  EXPECT_EQ(done.back().rfind("  not found: #" + std::to_string(deleted + 1) + "  ", 0), 0u)
      << done.back();

  const UserBase reverted = Live(b.dir);
  ASSERT_EQ(reverted.users.size(), want.users.size());
  ASSERT_EQ(reverted.exts.size(), want.exts.size());
  for (size_t j = 0; j < want.users.size(); ++j) {
    SCOPED_TRACE("record " + std::to_string(j + 1));
    EXPECT_TRUE(reverted.users[j] == want.users[j]);
    EXPECT_TRUE(reverted.exts[j] == want.exts[j]);
  }
  // A user nobody touched since the pass is byte for byte as before it;
  // the day's edits stand.
  size_t plain = validated[4] == byFlag ? validated[5] : validated[4];
  EXPECT_TRUE(reverted.users[now.at(plain)] == before.users[plain]);
  EXPECT_TRUE(reverted.exts[now.at(plain)] == before.exts[plain]);
  EXPECT_TRUE(Has(lineOf(plain), "; waits for validation again")) << lineOf(plain);
  EXPECT_EQ(user::Level(reverted.users[now.at(byLevel)]), 10);
  EXPECT_EQ(user::Credit(reverted.users[now.at(byCredit)]), 4242u);
  EXPECT_EQ(user::Comment(reverted.users[now.at(byComment)]), "~Asked for a voice call");
  uint32_t flags = user::Flags(reverted.users[now.at(byFlag)]);
  EXPECT_EQ(flags & passLetter, user::Flags(day.users[now.at(byFlag)]) & passLetter);
  EXPECT_EQ(flags & keptLetter, user::Flags(day.users[now.at(byFlag)]) & keptLetter);
  // The backups are the day's files.
  EXPECT_EQ(ReadFile(b.dir + "/USERS.BAK"), Bytes(day.users));
  EXPECT_EQ(ReadFile(b.dir + "/USERSPB.BAK"), Bytes(day.exts));

  // ---- The template mended, the next pass.
  WriteFile(templatePath, Bytes(mended));
  CommandResult next = b.Quillet({"V"});
  ASSERT_EQ(next.status, 0) << next.out;
  const UserBase again = Live(b.dir);
  ASSERT_EQ(again.users.size(), want.users.size());
  // VALPATH: level 5 NEWUSER, 10 SUPPORTER, 15 REGULAR.
  auto templateOf = [&](const UserRecord& u) { return mended.at(user::Level(u) / 5 - 1); };
  for (const auto& [i, j] : now) {
    SCOPED_TRACE("user " + user::Name(again.users[j]));
    if (j == now.at(byComment)) {
      // Held by the sysop's comment: not validated.
      EXPECT_TRUE(again.users[j] == reverted.users[j]);
      continue;
    }
    const TemplateRecord& t = templateOf(reverted.users[j]);
    EXPECT_EQ(user::Level(again.users[j]), tmpl::Level(t));
    EXPECT_EQ(user::Comment(again.users[j]), tmpl::Comment(t));
    EXPECT_NE(user::ExpiryDate(again.users[j]), "00-00-00");
  }
  EXPECT_EQ(tmpl::Name(templateOf(reverted.users[now.at(byLevel)])), "SUPPORTER");
  // The new callers waiting are validated too; the others stay as they came.
  const size_t first = want.users.size() - callers.size();
  EXPECT_EQ(user::Level(again.users[first]), tmpl::Level(mended[0]));
  EXPECT_EQ(user::Level(again.users[first + 1]), tmpl::Level(mended[1]));
  EXPECT_TRUE(again.users[first + 2] == reverted.users[first + 2]);
  EXPECT_TRUE(again.users[first + 3] == reverted.users[first + 3]);

  CommandResult history = b.Bbsfile({"history", b.dir});
  ASSERT_EQ(history.status, 0) << history.err;
  std::vector<std::string> entries = Lines(history.out);
  ASSERT_EQ(entries.size(), 4u) << history.out;
  EXPECT_TRUE(entries[1].rfind("   3  ", 0) == 0 && Has(entries[1], "  pass: 30 validated ("))
      << entries[1];
  EXPECT_TRUE(entries[2].rfind("   2  ", 0) == 0 &&
              Has(entries[2], "  revert of 1: 29 users put back, 1 not found"))
      << entries[2];
  EXPECT_TRUE(entries[3].rfind("   1  ", 0) == 0 && Has(entries[3], "  pass: 30 validated (") &&
              Has(entries[3], "- 2 put back 29"))
      << entries[3];
}

// Two callers of one name: the one the pass validated, and one validated
// long ago with the same template, so that the two share its level. Once
// the files are packed, the first is no longer at its record; it holds
// every value the pass set, the other one of them, and the revert must
// tell them apart by that. Where the first is gone altogether, the other
// is not taken for it: it holds the template's values, not the pass's day.
TEST_F(RevertStory, ANamesakeHoldingOneValueOfThePassIsNotTakenForTheUser) {
  MadeBoard b(BoardRecipe().Users(20).Seed(3).Eligible("0.05").NoOriginals());
  MakeNamesUnique(b.dir);
  UserBase made = Live(b.dir);
  size_t waiting = 0;
  while (user::ExpiryDate(made.users[waiting]) != "00-00-00" ||
         user::Comment(made.users[waiting]).rfind('~', 0) == 0) {
    ++waiting;
  }
  ASSERT_GT(waiting, 0u);
  const TemplateRecord t = ReadRecords<TemplateRecord>(b.dir + "/TEMPLATE.PB")
                               .at(user::Level(made.users[waiting]) / 5 - 1);
  UserRecord namesake = made.users[waiting];
  user::SetLevel(namesake, tmpl::Level(t));
  user::SetExpiryDate(namesake, "12-31-99");
  user::SetComment(namesake, "Regular caller");
  made.users.push_back(namesake);
  made.exts.push_back(MakeExt(77));
  Save(b.dir, made);
  ASSERT_EQ(b.Quillet({"V"}).status, 0);
  const UserBase before = Load(b.dir, "USERS.BAK", "USERSPB.BAK");

  UserBase day = Live(b.dir);
  day.users.erase(day.users.begin());
  day.exts.erase(day.exts.begin());
  Save(b.dir, day);
  CommandResult revert = b.Bbsfile({"revert", b.dir, "--pass", "last"});
  ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
  EXPECT_TRUE(Has(revert.out,
                  " of 1 user; 0 fields left as the board has them since; 0 users not "
                  "found."))
      << revert.out;
  UserBase now = Live(b.dir);
  ASSERT_EQ(now.users.size(), day.users.size());
  EXPECT_TRUE(now.users[waiting - 1] == before.users[waiting]);
  EXPECT_TRUE(now.exts[waiting - 1] == before.exts[waiting]);
  EXPECT_TRUE(now.users.back() == day.users.back());

  // Again, after the next pass has validated the user anew: the user
  // deleted this time, the namesake given the template's values as the pass
  // gave them, but not the pass's expiry date.
  ASSERT_EQ(b.Quillet({"V"}).status, 0);
  day = Live(b.dir);
  waiting -= 1;
  UserRecord& other = day.users.back();
  const UserRecord& validated = day.users[waiting];
  user::SetComment(other, user::Comment(validated));
  user::SetFlags(other, user::Flags(validated));
  user::SetAttribute(other, user::Attribute(validated));
  user::SetAttribute2(other, user::Attribute2(validated));
  day.users.erase(day.users.begin() + static_cast<std::ptrdiff_t>(waiting));
  day.exts.erase(day.exts.begin() + static_cast<std::ptrdiff_t>(waiting));
  Save(b.dir, day);
  revert = b.Bbsfile({"revert", b.dir, "--pass", "last", "--dry-run"});
  ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
  EXPECT_TRUE(Has(revert.out, "  not found: #" + std::to_string(waiting + 1) + "  ")) << revert.out;
  EXPECT_TRUE(Has(revert.out, " of 0 users; ")) << revert.out;
}

}  // namespace
}  // namespace quillet::testing
