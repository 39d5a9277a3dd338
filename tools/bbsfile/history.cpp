// bbsfile history: the validation journal of a board read back, its passes
// and reverts, one pass's users, or one user's validations.

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "board_dir.h"
#include "change_text.h"
#include "commands.h"
#include "file_io.h"
#include "host/board_names.h"
#include "journal_read.h"
#include "program_path.h"
#include "rights.h"
#include "text.h"
#include "tool_error.h"
#include "user_select.h"

namespace quillet::bbsfile {

namespace {

constexpr const char* kChangeHeader =
    "entry\tdate\ttime\tkind\trecord\tname\ttemplate\tfield\told\tnew\n";
constexpr const char* kEntryHeader =
    "entry\tdate\ttime\tkind\tof\tusers\tmissing\ttemplates\tstate\n";

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The entries by number, and the reverts that took effect by the pass
// they put back, in journal order.
struct Index {
  std::map<uint64_t, const JournalEntry*> byNumber;
  std::map<uint64_t, std::vector<const JournalEntry*>> revertsOf;
};

Index MakeIndex(const Journal& j) {
  Index x;
  for (const JournalEntry& e : j.entries) {
    x.byNumber[e.number] = &e;
    if (e.revert && e.done) x.revertsOf[e.of].push_back(&e);
  }
  return x;
}

// "30 validated (NEWUSER 28, GUEST 2)"
std::string PassSummary(const JournalEntry& e) {
  std::string s = std::to_string(e.users) + " validated";
  for (size_t i = 0; i < e.templates.size(); ++i) {
    s += i == 0 ? " (" : ", ";
    s += Glyphs(e.templates[i].first) + " " + std::to_string(e.templates[i].second);
  }
  if (!e.templates.empty()) s += ")";
  return s;
}

// What an entry did: "pass: 30 validated (...)", "revert of 12: 28 users
// put back, 1 not found".
std::string EntryWhat(const JournalEntry& e) {
  if (!e.revert) return "pass: " + PassSummary(e);
  std::string s =
      "revert of " + std::to_string(e.of) + ": " + Count(e.users, "user", "users") + " put back";
  if (e.missing != 0) s += ", " + std::to_string(e.missing) + " not found";
  return s;
}

// What became of an entry since: "  - undone, no change", "  - reverted
// by 14", "  - 14 put back 3"; empty for a pass that stands as it was.
std::string EntryFate(const JournalEntry& e, const Index& x) {
  if (e.undone && !e.done) return "  - undone, no change";
  if (!e.done) return "  - unfinished";
  auto it = x.revertsOf.find(e.number);
  if (e.revert || it == x.revertsOf.end()) return "";
  std::string s;
  for (const JournalEntry* r : it->second) {
    s += s.empty() ? "  - " : ", ";
    if (r->users >= e.users) {
      s += "reverted by " + std::to_string(r->number);
    } else {
      s += std::to_string(r->number) + " put back " + std::to_string(r->users);
    }
  }
  return s;
}

std::string EntryStamp(const JournalEntry& e) {
  return Format("%4llu", static_cast<unsigned long long>(e.number)) + "  " + e.date + " " + e.time;
}

// A user or back line of the journal, with the entry it belongs to.
struct UserLine {
  const JournalEntry* entry = nullptr;
  bool back = false;
  JournalUser user;
  std::vector<uint64_t> putBackBy;  // a pass's line: the reverts that put it back
};

// The user and back lines of entries the index knows, that `keep` keeps,
// in journal order.
template <typename Keep>
std::vector<UserLine> CollectLines(Env& env, const std::string& path, const Index& x, Keep keep) {
  std::vector<UserLine> lines;
  (void)VisitJournal(env, path, [&](std::string_view text, uint64_t) {
    if (text.substr(0, 5) != "user\t" && text.substr(0, 5) != "back\t") return true;
    JournalLine line = SplitJournalLine(text);
    UserLine l;
    l.back = line.kind == "back";
    if (!(l.back ? ParseBackLine(line, &l.user) : ParseUserLine(line, &l.user))) return true;
    auto e = x.byNumber.find(l.user.entry);
    if (e == x.byNumber.end() || e->second->revert != l.back) return true;
    l.entry = e->second;
    if (keep(l)) lines.push_back(std::move(l));
    return true;
  });
  return lines;
}

// Marks each pass line with the reverts that took effect and put it back.
void MarkPutBack(std::vector<UserLine>& lines) {
  std::map<std::pair<uint64_t, uint64_t>, UserLine*> passLines;
  for (UserLine& l : lines) {
    if (!l.back) {
      passLines[{l.user.entry, l.user.record}] = &l;
    } else if (l.entry->done) {
      auto it = passLines.find({l.user.of, l.user.passRecord});
      if (it != passLines.end()) it->second->putBackBy.push_back(l.user.entry);
    }
  }
}

// "#12  Jörg Müller  NEWUSER  level 10 -> 20, ...  (put back by 14)"
std::string UserText(const UserLine& l) {
  const JournalUser& u = l.user;
  std::string s(1, '#');
  s.append(std::to_string(u.record)).append("  ").append(Glyphs(u.name));
  if (!l.back) s.append("  ").append(Glyphs(u.templateName));
  for (size_t i = 0; i < u.changes.size(); ++i) {
    s += i == 0 ? "  " : ", ";
    s += ChangeText(u.changes[i]);
  }
  for (size_t i = 0; i < l.putBackBy.size(); ++i) {
    s += i == 0 ? " (put back by " : ", ";
    s += std::to_string(l.putBackBy[i]);
  }
  if (!l.putBackBy.empty()) s += ")";
  return s;
}

void ChangeRows(const UserLine& l, std::ostream& out) {
  const JournalEntry& e = *l.entry;
  const JournalUser& u = l.user;
  for (const FieldChange& c : u.changes) {
    std::string old, now;
    ChangeValues(c, &old, &now);
    // A back line's change the revert left is no change of its own.
    const char* kind = !l.back ? "pass" : c.left ? "left" : "back";
    out << e.number << '\t' << e.date << '\t' << e.time << '\t' << kind << '\t' << u.record << '\t'
        << Glyphs(u.name) << '\t' << Glyphs(u.templateName) << '\t' << c.field->name << '\t' << old
        << '\t' << now << '\n';
  }
}

void ListEntries(const Journal& j, const Index& x, const std::string& dir, std::ostream& out) {
  out << "Validation journal in " << dir << ", newest first:\n";
  for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
    out << EntryStamp(*it) << "  " << EntryWhat(*it) << EntryFate(*it, x) << "\n";
  }
}

void ListEntryRows(const Journal& j, std::ostream& out) {
  out << kEntryHeader;
  for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
    const JournalEntry& e = *it;
    std::string templates;
    for (const auto& [name, users] : e.templates) {
      if (!templates.empty()) templates += ',';
      templates.append(Glyphs(name)).append("=").append(std::to_string(users));
    }
    out << e.number << '\t' << e.date << '\t' << e.time << '\t' << (e.revert ? "revert" : "pass")
        << '\t' << (e.revert ? std::to_string(e.of) : "") << '\t' << e.users << '\t'
        << (e.revert ? std::to_string(e.missing) : "") << '\t' << templates << '\t' << EntryState(e)
        << '\n';
  }
}

std::string Who(const UserSelector& s) {
  return s.record != 0 ? "user #" + std::to_string(s.record) : s.given;
}

// One pass: a heading, then its users (only the one asked for, with
// --user), each with the reverts that put it back.
void ShowPass(Env& env, const std::string& path, const JournalEntry& pass, const Index& x,
              const UserSelector* who, bool tsv, std::ostream& out) {
  std::set<uint64_t> records;  // of the pass's lines kept
  std::vector<UserLine> lines = CollectLines(env, path, x, [&](const UserLine& l) {
    if (l.back)
      return l.entry->done && l.user.of == pass.number && records.count(l.user.passRecord);
    if (l.user.entry != pass.number || (who != nullptr && !IsSelectedUser(*who, l.user))) {
      return false;
    }
    records.insert(l.user.record);
    return true;
  });
  MarkPutBack(lines);
  if (tsv) {
    out << kChangeHeader;
    for (const UserLine& l : lines) ChangeRows(l, out);
    return;
  }
  out << "Pass " << pass.number << " of " << pass.date << " " << pass.time << ": "
      << PassSummary(pass) << EntryFate(pass, x) << "\n";
  bool any = false;
  for (const UserLine& l : lines) {
    if (l.back) continue;
    out << "  " << UserText(l) << "\n";
    any = true;
  }
  if (!any && who != nullptr) out << "  No validation of " << Who(*who) << " in this pass\n";
}

// Every line of one user over the whole journal, oldest first: the passes
// that validated it and the reverts that put it back.
void ShowUser(Env& env, const std::string& path, const Index& x, const UserSelector& who, bool tsv,
              std::ostream& out) {
  std::set<std::pair<uint64_t, uint64_t>> validations;  // (pass, record)
  std::vector<UserLine> lines = CollectLines(env, path, x, [&](const UserLine& l) {
    if (!l.back) {
      if (!IsSelectedUser(who, l.user)) return false;
      validations.insert({l.user.entry, l.user.record});
      return true;
    }
    return IsSelectedUser(who, l.user) || validations.count({l.user.of, l.user.passRecord}) != 0;
  });
  MarkPutBack(lines);
  if (tsv) {
    out << kChangeHeader;
    for (const UserLine& l : lines) ChangeRows(l, out);
    return;
  }
  if (lines.empty()) {
    out << "No validation of " << Who(who) << " in the journal\n";
    return;
  }
  out << "Validations of " << Who(who) << ", oldest first:\n";
  for (const UserLine& l : lines) {
    const JournalEntry& e = *l.entry;
    std::string kind = l.back ? "revert of " + std::to_string(e.of) : "pass";
    std::string fate = e.done ? "" : EntryFate(e, x);
    out << EntryStamp(e) << "  " << kind << "  " << UserText(l) << fate << "\n";
  }
}

// --format=tsv and --format tsv; the only format there is besides the
// listing.
bool WantsTsv(std::vector<std::string>& args) {
  bool tsv = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i].rfind("--format=", 0) == 0) {
      value = args[i].substr(9);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i--));
    } else if (args[i] == "--format" && i + 1 < args.size()) {
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i + 2));
      --i;
    } else {
      continue;
    }
    if (value != "tsv") throw ToolError("--format wants tsv, not \"" + value + "\"");
    tsv = true;
  }
  return tsv;
}

}  // namespace

int History(const Invocation& in) {
  Env& env = in.env;
  std::ostream& out = in.out;
  std::vector<std::string> args = in.args;
  const bool tsv = WantsTsv(args);
  ParsedArgs a = ParseArgs(args, {"--pass", "--user"}, {"--dosbox"});
  if (a.positional.size() != 1) throw ToolError("history wants one directory");
  // Only names are looked at before the board account's rights are taken.
  BoardPlace place = PlaceBoard(env, a.positional[0], a.Has("--dosbox"));
  TakeBoardAccountRights(in.rights, InDir(place.boardDir, kProgramFile),
                         place.viaConfig ? place.boardDir : "", place.boardDir);
  FindUserFiles(place);
  const std::string path = InDir(place.userDir, std::string(kJournalName));

  Journal j = ReadJournal(env, path);
  if (!j.found) {
    if (tsv) {
      out << (a.Has("--pass") || a.Has("--user") ? kChangeHeader : kEntryHeader);
    } else {
      out << "No validation journal in " << place.userDir
          << ": no pass has validated a user here yet\n";
    }
    return 0;
  }
  const Index x = MakeIndex(j);
  UserSelector who;
  if (a.Has("--user")) who = SelectUser(a.values.at("--user"));
  if (a.Has("--pass")) {
    std::string why;
    const JournalEntry* pass = SelectPass(j, a.values.at("--pass"), &why);
    if (pass == nullptr) throw ToolError(why);
    ShowPass(env, path, *pass, x, a.Has("--user") ? &who : nullptr, tsv, out);
  } else if (a.Has("--user")) {
    ShowUser(env, path, x, who, tsv, out);
  } else if (tsv) {
    ListEntryRows(j, out);
  } else {
    ListEntries(j, x, place.userDir, out);
  }
  if (j.unreadable != 0) {
    // A script's rows stay rows: its warning goes to the standard error.
    std::ostream& warn = tsv ? std::cerr : out;
    warn << (tsv ? "bbsfile: warning: " : "warning: ") << Count(j.unreadable, "line", "lines")
         << " of " << path << " could not be read and " << (j.unreadable == 1 ? "is" : "are")
         << " left out (the first is line " << j.firstUnreadable << ")\n";
  }
  return 0;
}

}  // namespace quillet::bbsfile
