// bbsfile dump: the user base of a directory as a table, then its templates.

#include <string>

#include "bbsfile.h"
#include "host/records.h"

namespace quillet::bbsfile {

namespace {

constexpr size_t kNameColumn = 24;
constexpr size_t kTemplateNameColumn = 16;

// Whether the file is there to be shown. A name that is not there is
// none; one that is there but cannot be opened (a link, a file this account
// may not read) is the dump's failure, never shown as missing.
bool There(Env& env, const std::string& path) {
  std::unique_ptr<File> f;
  Code c = env.Open(path, OpenMode::kReadOnly, &f);
  if (c == kFileNotFound || c == kPathNotFound) return false;
  if (c != kOk) Fail("cannot open", path, c);
  (void)f->Close();
  return true;
}

void DumpUsers(Env& env, const std::string& dir, const UserBaseFiles& files, std::ostream& out) {
  RecordReader users(env, InDir(dir, files.users), kUserRecordSize);
  bool haveExt = There(env, InDir(dir, files.ext));
  uint64_t extRecords = 0;
  if (haveExt) extRecords = RecordReader(env, InDir(dir, files.ext), kExtUserRecordSize).Records();

  out << "User base in " << dir << ": " << files.users << " " << users.Records() << " records, "
      << files.ext;
  if (haveExt) {
    out << " " << extRecords << " records\n\n";
  } else {
    out << " missing\n\n";
  }
  out << Format("%7s ", "#") << PaddedGlyphs("Name", kNameColumn)
      << Format(" %5s %-8s %-32s %10s %s\n", "Level", "Expiry", "Flags (A is bit 0)", "Credit",
                "Comment");
  UserRecord rec;
  for (uint64_t n = 1; const uint8_t* raw = users.Next(); ++n) {
    std::copy(raw, raw + kUserRecordSize, rec.begin());
    out << Format("%7llu ", static_cast<unsigned long long>(n))
        << PaddedGlyphs(user::Name(rec), kNameColumn) << Format(" %5u ", user::Level(rec))
        << PaddedGlyphs(SafePascal(rec.data(), user::kExpiryDate, user::kExpiryDateMax), 8) << " "
        << UserFlagLetters(user::Flags(rec)) << Format(" %10u ", user::Credit(rec))
        << Glyphs(SafePascal(rec.data(), user::kComment, user::kCommentMax)) << "\n";
  }
  if (!users.Part().empty()) {
    out << files.users << " ends in a part record of " << users.Part().size() << " bytes\n";
  }
  if (haveExt && extRecords != users.Records()) {
    out << files.ext << " holds " << extRecords << " records for " << users.Records() << " users\n";
  }
}

void DumpTemplates(Env& env, const std::string& path, const std::string& name, std::ostream& out) {
  if (!There(env, path)) {
    out << "\nNo " << name << "\n";
    return;
  }
  RecordReader templates(env, path, kTemplateRecordSize);
  out << "\nTemplates in " << name << ": " << templates.Records() << "\n\n";
  out << Format("%4s ", "#") << PaddedGlyphs("Name", kTemplateNameColumn)
      << Format(" %5s %5s %7s %-32s %-32s %s\n", "Level", "Days", "Credit+",
                "Flags on (A is bit 31)", "Flags off", "Comment");
  TemplateRecord rec;
  for (uint64_t n = 1; const uint8_t* raw = templates.Next(); ++n) {
    std::copy(raw, raw + kTemplateRecordSize, rec.begin());
    out << Format("%4llu ", static_cast<unsigned long long>(n))
        << PaddedGlyphs(tmpl::Name(rec), kTemplateNameColumn)
        << Format(" %5u %5u %7u ", tmpl::Level(rec), tmpl::ExpireDays(rec), tmpl::CreditAdd(rec))
        << TemplateFlagLetters(tmpl::FlagsOn(rec)) << " "
        << TemplateFlagLetters(tmpl::FlagsOff(rec)) << " " << Glyphs(tmpl::Comment(rec)) << "\n";
  }
  if (!templates.Part().empty()) {
    out << name << " ends in a part record of " << templates.Part().size() << " bytes\n";
  }
}

}  // namespace

int Dump(Env& env, const std::vector<std::string>& args, std::ostream& out, RightsChange rights) {
  ParsedArgs a = ParseArgs(args, {"--users", "--ext", "--templates"}, {"--backup"});
  if (a.positional.size() != 1) throw ToolError("dump wants one directory");
  const std::string& dir = a.positional[0];
  UserBaseFiles files = a.Has("--backup") ? BackupFiles() : UserBaseFiles{};
  if (a.values.count("--users")) files.users = a.values.at("--users");
  if (a.values.count("--ext")) files.ext = a.values.at("--ext");
  std::string templates =
      a.values.count("--templates") ? a.values.at("--templates") : "TEMPLATE.PB";
  // The board's own program would stand in DIR, beside its QUILLET.INI.
  TakeBoardAccountRights(rights, InDir(dir, kProgramFile), "", dir);
  DumpUsers(env, dir, files, out);
  DumpTemplates(env, InDir(dir, templates), templates, out);
  return 0;
}

}  // namespace quillet::bbsfile
