/*
 * Streams a validation journal line by line and folds its lines into entry summaries, or pulls out
 * the user lines of one entry. VisitJournal does the file reading for both: it checks the head
 * line, then hands each later line to a callback from ReadJournal or EntryUsers. The summaries are
 * what SelectPass searches and EntryState puts into a word. The order of the lines matters: a pass
 * or revert line opens an entry, and lines that carry its number count only after it.
 */
#include "journal_read.h"

#include <cstring>
#include <memory>

#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// The pointer leads into j.entries, so the next push_back may invalidate it. Where a number occurs
// twice, the newest entry gets the lines.
JournalEntry* Find(Journal& j, uint64_t number) {
  // Lines of an entry follow its first line; the newest is searched first.
  for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
    if (it->number == number) return &*it;
  }
  return nullptr;
}

// A name that cannot be converted is left out here although the caller has counted its user
// already, so the template counts can add up to less than e.users.
void CountTemplate(JournalEntry& e, std::string_view journalName) {
  std::string name;
  if (!DosFromJournalText(journalName, &name)) return;
  for (auto& [n, users] : e.templates) {
    if (n == name) {
      ++users;
      return;
    }
  }
  e.templates.emplace_back(name, 1);
}

// Checks the shape only: 1994-13-40 passes and then simply matches no entry unless one holds the
// same text.
bool IsDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool VisitJournal(Env& env, const std::string& path,
                  const std::function<bool(std::string_view, uint64_t)>& visit) {
  std::unique_ptr<File> f;
  Code c = env.Open(path, OpenMode::kReadOnly, &f);
  if (c == kFileNotFound) return false;
  if (c != kOk) Fail("cannot open", path, c);
  std::string buf;
  std::vector<char> chunk(kChunk);
  uint64_t number = 0;
  bool first = true;
  for (;;) {
    size_t got = 0;
    if ((c = f->Read(chunk.data(), chunk.size(), &got)) != kOk) Fail("cannot read", path, c);
    if (got == 0) break;
    buf.append(chunk.data(), got);
    size_t start = 0;
    // Takes the whole lines out of buf. With "ab\ncd" in it, "ab" is visited, start becomes 3, and
    // the erase below leaves "cd" for the next chunk to complete. Each view points into buf, so a
    // visitor must copy what it keeps.
    for (;;) {
      const void* nl = std::memchr(buf.data() + start, '\n', buf.size() - start);
      if (nl == nullptr) break;
      size_t end = static_cast<size_t>(static_cast<const char*>(nl) - buf.data());
      std::string_view line(buf.data() + start, end - start);
      start = end + 1;
      ++number;
      if (first) {
        first = false;
        if (line != kJournalHead) throw ToolError(path + " is no validation journal");
        continue;
      }
      // Still true when the visitor stops early: the result says that a journal was found, not
      // that it was read to its end.
      if (!visit(line, number)) return true;
    }
    buf.erase(0, start);
  }
  // Without a single line end the head was never compared. An empty file passes, as a journal
  // without entries.
  if (first && !buf.empty()) throw ToolError(path + " is no validation journal");
  return true;
}

Journal ReadJournal(Env& env, const std::string& path) {
  Journal j;
  j.found = VisitJournal(env, path, [&j](std::string_view text, uint64_t lineNumber) {
    JournalLine line = SplitJournalLine(text);
    uint64_t n = 0;
    bool ok = !line.columns.empty() && ParseNumber(line.columns[0], &n);
    JournalEntry* e = ok ? Find(j, n) : nullptr;
    if (ok && (line.kind == "pass" || line.kind == "revert")) {
      JournalEntry fresh;
      fresh.number = n;
      fresh.revert = line.kind == "revert";
      // A revert line has a fourth column, the number of the entry it put back.
      ok = line.columns.size() == (fresh.revert ? 4u : 3u) &&
           (!fresh.revert || ParseNumber(line.columns[3], &fresh.of));
      if (ok) {
        fresh.date = std::string(line.columns[1]);
        fresh.time = std::string(line.columns[2]);
        j.entries.push_back(std::move(fresh));
      }
    } else if (e == nullptr) {
      ok = false;
    } else if (line.kind == "user") {
      // A line whose changes cannot be read is counted as unreadable, not
      // as a user: the entry's users are the lines history can show.
      JournalUser u;
      ok = !e->revert && ParseUserLine(line, &u);
      if (ok) {
        ++e->users;
        CountTemplate(*e, line.columns[3]);
      }
    } else if (line.kind == "back") {
      JournalUser u;
      ok = e->revert && ParseBackLine(line, &u);
      if (ok) ++e->users;
    } else if (line.kind == "missing") {
      ++e->missing;
    } else if (line.kind == "end") {
      e->sealed = true;
    } else if (line.kind == "done") {
      e->done = true;
    } else if (line.kind == "undone") {
      e->undone = true;
    } else if (line.kind != "template") {
      ok = false;
    }
    if (!ok && j.unreadable++ == 0) j.firstUnreadable = lineNumber;
    return true;
  });
  return j;
}

std::vector<JournalUser> EntryUsers(Env& env, const std::string& path, uint64_t number) {
  std::vector<JournalUser> users;
  // For entry 12 this is "\t12\t"; the closing tab keeps 120 from matching.
  const std::string prefix = std::string(1, '\t').append(std::to_string(number)).append("\t");
  (void)VisitJournal(env, path, [&](std::string_view text, uint64_t) {
    // Only this entry's lines are split.
    size_t tab = text.find('\t');
    if (tab == std::string_view::npos || text.compare(tab, prefix.size(), prefix) != 0) {
      return true;
    }
    JournalLine line = SplitJournalLine(text);
    JournalUser u;
    if (ParseUserLine(line, &u) || ParseBackLine(line, &u)) users.push_back(std::move(u));
    return true;
  });
  return users;
}

const JournalEntry* SelectPass(const Journal& journal, std::string_view selector,
                               std::string* why) {
  uint64_t number = 0;
  bool byNumber = ParseNumber(selector, &number);
  bool byDate = IsDate(selector);
  if (!byNumber && !byDate && selector != "last") {
    *why = "--pass wants a number, a date YYYY-MM-DD or last, not " + std::string(selector);
    return nullptr;
  }
  for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
    const JournalEntry& e = *it;
    // A number is settled by the newest entry that bears it, so that the refusal can say why. A
    // date or "last" skips reverts and passes not done, and goes on to older ones.
    if (byNumber && e.number == number) {
      if (e.revert) {
        *why = "entry " + std::to_string(number) + " is a revert, not a pass";
        return nullptr;
      }
      if (!e.done) {
        *why = "pass " + std::to_string(number) + " did not take effect";
        return nullptr;
      }
      return &e;
    }
    if (e.revert || !e.done || byNumber) continue;
    if (selector == "last" || e.date == selector) return &e;
  }
  if (byNumber) {
    *why = "the journal holds no pass " + std::to_string(number);
  } else if (byDate) {
    *why = "the journal holds no pass of " + std::string(selector) + " that took effect";
  } else {
    *why = "the journal holds no pass that took effect";
  }
  return nullptr;
}

std::string_view EntryState(const JournalEntry& e) {
  // Done is asked first and so wins where both flags are set.
  if (e.done) return "done";
  if (e.undone) return "undone";
  return "unfinished";
}

}  // namespace quillet::bbsfile
