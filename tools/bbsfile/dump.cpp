// bbsfile dump: the user base of a board as tables, the users and their
// extended records, then its templates. Columns of record fields are
// headed by the fields' names (host/fields.h), as diff and history name them.

#include <string>

#include "args.h"
#include "board_dir.h"
#include "commands.h"
#include "compare.h"
#include "file_io.h"
#include "host/board_names.h"
#include "host/fields.h"
#include "host/records.h"
#include "program_path.h"
#include "progress.h"
#include "record_reader.h"
#include "rights.h"
#include "text.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

// Prints the users of a directory as a table and then its templates, streaming each file through a
// RecordReader. Dump settles the file names and calls DumpUsers before DumpTemplates. The users
// file must open or the command fails, while a missing extension or template file is only
// mentioned in the output.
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

// The files shown: their paths, and how the table names them.
struct DumpFiles {
  std::string userDir;
  std::string users, usersName;
  std::string ext, extName;
  std::string templates, templatesName;
};

// The extended records, each beside the name of the user of its number
// (blank for a record past the last user), a column for each named field.
void DumpExtended(Env& env, const DumpFiles& files, std::ostream& out) {
  RecordReader users(env, files.users, kUserRecordSize);
  RecordReader ext(env, files.ext, kExtUserRecordSize);
  out << "\nExtended records in " << files.extName << ": " << ext.Records() << "\n\n";
  out << Format("%7s ", "#") << PaddedGlyphs("name", kNameColumn);
  for (const FieldDef& f : NamedFields(RecordKind::kExt)) {
    out << " " << Format("%*s", static_cast<int>(f.name.size()), std::string(f.name).c_str());
  }
  out << "\n";
  Progress progress("reading extended records", ext.Records(), &out);
  UserRecord rec;
  for (uint64_t n = 1; const uint8_t* raw = ext.Next(); ++n) {
    std::string name;
    if (const uint8_t* u = n <= users.Records() ? users.Next() : nullptr) {
      std::copy(u, u + kUserRecordSize, rec.begin());
      name = user::Name(rec);
    }
    progress.Clear();
    out << Format("%7llu ", static_cast<unsigned long long>(n)) << PaddedGlyphs(name, kNameColumn);
    for (const FieldDef& f : NamedFields(RecordKind::kExt)) {
      out << " " << Format("%*s", static_cast<int>(f.name.size()), FieldValueText(f, raw).c_str());
    }
    out << "\n";
    progress.Step(n);
  }
  progress.Clear();
  if (!ext.Part().empty()) {
    out << files.extName << " ends in a part record of " << ext.Part().size() << " bytes\n";
  }
}

void DumpUsers(Env& env, const DumpFiles& files, std::ostream& out) {
  RecordReader users(env, files.users, kUserRecordSize);
  bool haveExt = There(env, files.ext);
  uint64_t extRecords = 0;
  if (haveExt) extRecords = RecordReader(env, files.ext, kExtUserRecordSize).Records();

  out << "User base in " << files.userDir << ": " << files.usersName << " " << users.Records()
      << " records, " << files.extName;
  if (haveExt) {
    out << " " << extRecords << " records\n\n";
  } else {
    out << " missing\n\n";
  }
  out << Format("%7s ", "#") << PaddedGlyphs("name", kNameColumn)
      << Format(" %5s %-8s %-32s %10s %s\n", "level", "expiry", "flags (A is bit 0)", "credit",
                "comment");
  Progress progress("reading users", users.Records(), &out);
  UserRecord rec;
  for (uint64_t n = 1; const uint8_t* raw = users.Next(); ++n) {
    std::copy(raw, raw + kUserRecordSize, rec.begin());
    progress.Clear();
    out << Format("%7llu ", static_cast<unsigned long long>(n))
        << PaddedGlyphs(user::Name(rec), kNameColumn) << Format(" %5u ", user::Level(rec))
        << PaddedGlyphs(SafePascal(rec.data(), user::kExpiryDate, user::kExpiryDateMax), 8) << " "
        << UserFlagLetters(user::Flags(rec)) << Format(" %10u ", user::Credit(rec))
        << Glyphs(SafePascal(rec.data(), user::kComment, user::kCommentMax)) << "\n";
    progress.Step(n);
  }
  progress.Clear();
  if (!users.Part().empty()) {
    out << files.usersName << " ends in a part record of " << users.Part().size() << " bytes\n";
  }
  if (haveExt && extRecords != users.Records()) {
    out << files.extName << " holds " << extRecords << " records for " << users.Records()
        << " users\n";
  }
  if (haveExt) DumpExtended(env, files, out);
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

int Dump(const Invocation& in) {
  Env& env = in.env;
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  const RightsChange rights = in.rights;
  ParsedArgs a = ParseArgs(args, {"--users", "--ext", "--templates"}, {"--backup", "--dosbox"});
  if (a.positional.size() != 1) throw ToolError("dump wants one directory");
  // Only names are looked at before the board account's rights are taken.
  BoardPlace place = PlaceBoard(env, a.positional[0], a.Has("--dosbox"));
  if (place.viaConfig) {
    TakeBoardAccountRights(rights, InDir(place.boardDir, kProgramFile), place.boardDir,
                           place.boardDir);
  } else {
    // The board's own program would stand in DIR, beside its QUILLET.INI.
    TakeBoardAccountRights(rights, InDir(place.boardDir, kProgramFile), "", place.boardDir);
  }
  FindUserFiles(place);
  UserBaseFiles names = a.Has("--backup") ? BackupFiles() : UserBaseFiles{};
  DumpFiles files;
  files.userDir = place.userDir;
  // A file an option names is the caller's, from the current directory.
  auto named = [&a](const char* option, const std::string& dir, const std::string& name,
                    std::string* path, std::string* shown) {
    auto it = a.values.find(option);
    *path = it != a.values.end() ? it->second : InDir(dir, name);
    *shown = it != a.values.end() ? it->second : name;
  };
  named("--users", place.userDir, names.users, &files.users, &files.usersName);
  named("--ext", place.userDir, names.ext, &files.ext, &files.extName);
  named("--templates", place.boardDir, std::string(kTemplateName), &files.templates,
        &files.templatesName);
  DumpUsers(env, files, out);
  DumpTemplates(env, files.templates, files.templatesName, out);
  return 0;
}

}  // namespace quillet::bbsfile
