// bbsfile revert: what a pass changed put back, user by user and field by
// field, where the board has not changed it since; everything else of the
// board kept. The revert is the program's own pass (RunAndReport with the
// changes), so it takes the lock, puts its new files in place whole, keeps
// backups and writes its own journal entry, as a pass does.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "args.h"
#include "board_dir.h"
#include "change_text.h"
#include "commands.h"
#include "file_io.h"
#include "host/board_names.h"
#include "host/records.h"
#include "journal_read.h"
#include "log/fatal_exit.h"
#include "pass_run.h"
#include "platform/console_output.h"
#include "platform/fs_path.h"
#include "platform/plain_console.h"
#include "program_path.h"
#include "record_reader.h"
#include "rights.h"
#include "run/quillet.h"
#include "text.h"
#include "tool_error.h"
#include "user_select.h"
#include "validate/revert.h"

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

// The board's layer with the program's path its own: the settings are read
// beside the board's program, as its nightly run reads them.
class ProgramEnv final : public EnvWrapper {
 public:
  ProgramEnv(std::unique_ptr<Env> inner, std::string program)
      : EnvWrapper(inner.get()), inner_(std::move(inner)), program_(std::move(program)) {}
  std::string ProgramPath() override { return program_; }

 private:
  std::unique_ptr<Env> inner_;
  std::string program_;
};

class DropSink final : public OutputSink {
 public:
  Code Put(std::string_view) override { return kOk; }
};

// A user of the pass as the user files hold it now.
struct Found {
  uint64_t record = 0;
  UserRecord user{};
  ExtUserRecord ext{};
};

// The users of the pass to put back, and where each is now. A user is the
// one at the record the pass validated where that record has the user's
// name. Where it has not (the file was packed or sorted since), the user is
// found by name: of the users of that name that hold the expiry date the
// pass set, the one that holds the most of the values the pass set. Where
// none or several do, the user is not found: never guessed.
struct Located {
  RevertPlan plan;
  std::map<uint64_t, Found> now;  // by record now
};

// The best candidates for one user of the pass so far: read as the user
// files stream by, so that only they are kept, not every user of a name.
struct Candidates {
  bool named = false;     // a user of that name is there at all
  bool atRecord = false;  // at the pass's record: that is the user
  size_t held = 0;        // elsewhere: the most held of what the pass set
  size_t count = 0;       // of as many held
  Found found;            // the user, or the first elsewhere that holds the most
};

Located Locate(Env& env, const std::string& userDir, uint64_t of,
               const std::vector<JournalUser>& users) {
  Located l;
  l.plan.of = of;
  std::map<std::string, std::vector<size_t>> byName;  // the pass's users of each name
  for (size_t i = 0; i < users.size(); ++i) byName[users[i].name].push_back(i);
  std::vector<Candidates> best(users.size());
  {
    RecordReader ur(env, InDir(userDir, std::string(kUsersName)), kUserRecordSize);
    std::unique_ptr<RecordReader> xr;
    EntryInfo e;
    const std::string extPath = InDir(userDir, std::string(kExtName));
    if (env.Inspect(extPath, &e) == kOk && e.exists) {
      xr = std::make_unique<RecordReader>(env, extPath, kExtUserRecordSize);
    }
    Found f;
    for (uint64_t n = 1; const uint8_t* raw = ur.Next(); ++n) {
      const uint8_t* x = xr ? xr->Next() : nullptr;
      std::copy(raw, raw + kUserRecordSize, f.user.begin());
      auto them = byName.find(user::Name(f.user));
      if (them == byName.end()) continue;
      f.record = n;
      if (x != nullptr) {
        std::copy(x, x + kExtUserRecordSize, f.ext.begin());
      } else {
        f.ext.fill(0);
      }
      for (size_t i : them->second) {
        Candidates& c = best[i];
        c.named = true;
        if (c.atRecord) continue;
        if (n == users[i].record) {
          c.atRecord = true;
          c.count = 1;
          c.found = f;
          continue;
        }
        if (!HoldsPassExpiry(users[i], f.user)) continue;
        size_t held = HeldOfPass(users[i], f.user, f.ext);
        if (held == 0 || held < c.held) continue;
        if (held > c.held) {
          c.held = held;
          c.count = 0;
          c.found = f;
        }
        ++c.count;
      }
    }
  }
  std::set<uint64_t> taken;
  for (size_t i = 0; i < users.size(); ++i) {
    const JournalUser& u = users[i];
    const Candidates& c = best[i];
    const Found* pick = c.count == 1 ? &c.found : nullptr;
    RevertMissing m{u.record, u.name, ""};
    if (!c.named) {
      m.why = "no user of that name any more";
    } else if (c.count == 0) {
      m.why = "not at record " + std::to_string(u.record) +
              " any more, and no user of that name holds the expiry date and values the "
              "pass set";
    } else if (pick == nullptr) {
      m.why = "not at record " + std::to_string(u.record) + " any more, and " +
              std::to_string(c.count) + " users of that name hold as much of what the pass set";
    } else if (!taken.insert(pick->record).second) {
      m.why = "record " + std::to_string(pick->record) + " is another user of the pass's too";
    }
    if (!m.why.empty()) {
      l.plan.missing.push_back(m);
      continue;
    }
    l.plan.at[pick->record] = u;
    l.now[pick->record] = *pick;
  }
  return l;
}

std::string UserHead(uint64_t record, const JournalUser& p) {
  std::string s = "  #" + std::to_string(record);
  if (record != p.record) s += " (was #" + std::to_string(p.record) + ")";
  s += "  " + Glyphs(p.name);
  if (!p.templateName.empty()) s += " (" + Glyphs(p.templateName) + ")";
  return s + ":";
}

struct Totals {
  uint64_t users = 0, back = 0, left = 0, waiting = 0;
};

void ShowUser(std::ostream& out, uint64_t record, const JournalUser& p, const UserRevert& r,
              Totals& t) {
  std::string line = UserHead(record, p);
  if (r.back.empty() && r.left.empty()) {
    out << line << " as before the pass already\n";
    return;
  }
  for (size_t i = 0; i < r.back.size(); ++i) line += (i ? ", " : " ") + ChangeText(r.back[i]);
  if (r.back.empty()) line += " nothing put back";
  for (size_t i = 0; i < r.left.size(); ++i) line += (i ? ", " : "; ") + ChangeText(r.left[i]);
  line += r.waiting ? "; waits for validation again" : "; not waiting for validation";
  out << line << "\n";
  ++t.users;
  t.back += r.back.size();
  t.left += r.left.size();
  t.waiting += r.waiting ? 1 : 0;
}

void ShowMissing(std::ostream& out, const std::vector<RevertMissing>& missing) {
  for (const RevertMissing& m : missing) {
    out << "  not found: #" << m.passRecord << "  " << Glyphs(m.name) << ": " << m.why << "\n";
  }
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int Revert(const Invocation& in) {
  Env& env = in.env;
  std::ostream& out = in.out;
  ParsedArgs a = ParseArgs(in.args, {"--pass", "--user", "--program"}, {"--dry-run", "--dosbox"});
  if (a.positional.size() != 1) throw ToolError("revert wants one directory");
  if (!a.Has("--pass"))
    throw ToolError("revert wants the pass: --pass N, --pass DATE or --pass last");
  const bool dryRun = a.Has("--dry-run");
  BoardPlace place = PlaceBoard(env, a.positional[0], a.Has("--dosbox"));
  std::error_code ec;
  const std::string boardDir =
      PathText(fs::absolute(FsPath(place.boardDir), ec).lexically_normal());
  auto programArg = a.values.find("--program");
  const std::string program =
      programArg != a.values.end()
          ? PathText(fs::absolute(FsPath(programArg->second), ec).lexically_normal())
          : InDir(boardDir, kProgramFile);
  TakeBoardAccountRights(in.rights, program, boardDir, place.boardDir);
  FindUserFiles(place);

  const std::string journalPath = InDir(place.userDir, std::string(kJournalName));
  Journal journal = ReadJournal(env, journalPath);
  if (!journal.found) {
    throw ToolError("no validation journal in " + place.userDir + ": no pass to revert");
  }
  std::string why;
  const JournalEntry* pass = SelectPass(journal, a.values.at("--pass"), &why);
  if (pass == nullptr) throw ToolError(why);

  // The users asked for, less those a revert of this pass put back already.
  std::vector<UserSelector> selectors;
  for (const std::string& u : a.every["--user"]) selectors.push_back(SelectUser(u));
  std::map<uint64_t, uint64_t> putBack;  // pass record -> the revert's entry
  for (const JournalEntry& e : journal.entries) {
    if (!e.revert || !e.done || e.of != pass->number) continue;
    for (const JournalUser& b : EntryUsers(env, journalPath, e.number)) {
      putBack.emplace(b.passRecord, e.number);
    }
  }
  std::vector<JournalUser> users;
  std::vector<std::pair<JournalUser, uint64_t>> skipped;
  for (JournalUser& u : EntryUsers(env, journalPath, pass->number)) {
    bool asked = selectors.empty();
    for (const UserSelector& s : selectors) asked = asked || IsSelectedUser(s, u);
    if (!asked) continue;
    auto done = putBack.find(u.record);
    if (done != putBack.end()) {
      skipped.emplace_back(std::move(u), done->second);
    } else {
      users.push_back(std::move(u));
    }
  }
  if (!selectors.empty() && users.empty() && skipped.empty()) {
    throw ToolError("pass " + std::to_string(pass->number) + " validated no such user");
  }

  Located l = Locate(env, place.userDir, pass->number, users);
  out << (dryRun ? "What revert would do to pass " : "Revert of pass ") << pass->number << " of "
      << pass->date << " " << pass->time << " (" << Plural(pass->users, "user", "users")
      << " validated), in " << place.userDir << ":\n";
  for (const auto& [u, entry] : skipped) {
    out << "  skipped: #" << u.record << "  " << Glyphs(u.name) << ": put back by entry " << entry
        << " already\n";
  }
  Totals t;
  if (dryRun) {
    for (auto& [record, f] : l.now) {
      ShowUser(out, record, l.plan.at.at(record), RevertUser(l.plan.at.at(record), f.user, f.ext),
               t);
    }
    ShowMissing(out, l.plan.missing);
    out << "Would put back " << Plural(t.back, "field", "fields") << " of "
        << Plural(t.users, "user", "users") << "; " << Plural(t.left, "field", "fields")
        << " left as the board has them since; " << Plural(l.plan.missing.size(), "user", "users")
        << " not found. Nothing was changed.\n";
    return 0;
  }
  if (l.plan.at.empty()) {
    ShowMissing(out, l.plan.missing);
    out << "Nothing to put back: the user files are left as they are.\n";
    return 0;
  }

  RevertChanges changes(l.plan);
  ProgramEnv board(NewSystemEnv(in.argv0, boardDir), program);
  DropSink sink;
  PlainConsole con(sink);
  RunReport report = RunAndReport(board, con, {"V"}, &changes);
  con.Finish();
  for (const RevertChanges::Done& d : changes.done()) {
    ShowUser(out, d.record, d.passUser, d.revert, t);
  }
  if (report.code != 0 && !report.passStands) {
    out << "The revert failed and left the user files as it found them (exit code "
        << CodeText(report.code) << "):\n"
        << ShownReport(report);
    return 2;
  }
  ShowMissing(out, l.plan.missing);
  ShowMissing(out, changes.missing());
  out << "Put back " << Plural(t.back, "field", "fields") << " of "
      << Plural(t.users, "user", "users") << "; " << Plural(t.left, "field", "fields")
      << " left as the board has them since; "
      << Plural(l.plan.missing.size() + changes.missing().size(), "user", "users")
      << " not found. The old user files are the backups.\n";
  if (report.code != 0) {
    out << "The run failed once the new user files were in place (exit code "
        << CodeText(report.code) << "): they stand, and the next pass ends what it left.\n"
        << ShownReport(report);
  }
  if (t.waiting > 0) {
    out << Plural(t.waiting, "user waits", "users wait")
        << " for validation again: the next pass validates them with the templates as they are "
           "then. To keep one waiting, begin its comment with ~.\n";
  }
  return report.code == 0 ? 0 : 2;
}

}  // namespace quillet::bbsfile
