// Two user bases compared user by user. Each named field that differs is
// shown by its name (host/fields.h) with its old and new value; every other
// byte is named by its file and offset and counted, since a pass must leave
// all of them as they were.

#include "compare.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/board_names.h"
#include "host/fields.h"
#include "host/records.h"
#include "platform/user_break.h"
#include "progress.h"
#include "record_reader.h"
#include "text.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

// Bytes outside the named fields shown one by one in a record; the rest
// are counted.
constexpr uint64_t kUnnamedShown = 8;

// The value of a named field as a line shows it: a text quoted, in its
// code page 437 glyphs.
std::string Value(const uint8_t* rec, const FieldDef& f) {
  std::string v = FieldValueText(f, rec);
  if (f.kind != FieldKind::kText) return v;
  std::string quoted(1, '"');
  quoted.append(Glyphs(v)).append("\"");
  return quoted;
}

// One kind of record: its size, its named fields and which bytes they cover.
// A text field spans its length byte and all the room behind it, since a
// shorter value leaves the old characters there.
class Layout {
 public:
  Layout(RecordKind kind, size_t size)
      : kind_(kind), size_(size), fields_(NamedFields(kind)), named_(size, false) {
    for (const FieldDef& f : fields_) {
      std::fill(named_.begin() + static_cast<std::ptrdiff_t>(f.offset),
                named_.begin() + static_cast<std::ptrdiff_t>(f.offset + f.width), true);
    }
  }
  RecordKind kind() const { return kind_; }
  size_t size() const { return size_; }
  std::span<const FieldDef> fields() const { return fields_; }
  bool Named(size_t offset) const { return named_[offset]; }

 private:
  RecordKind kind_;
  size_t size_;
  std::span<const FieldDef> fields_;
  std::vector<bool> named_;
};

struct Totals {
  uint64_t usersDiffering = 0;
  uint64_t unnamedBytes = 0;
  bool differ = false;
};

class Comparer {
 public:
  Comparer(std::ostream& out, bool summary, Progress& progress)
      : out_(out), summary_(summary), progress_(progress) {}

  // Compares one pair of records; returns whether anything differs.
  bool Records(const Layout& layout, const uint8_t* a, const uint8_t* b, const std::string& who,
               Totals& totals) {
    if (std::memcmp(a, b, layout.size()) == 0) return false;
    for (const FieldDef& f : layout.fields()) {
      if (std::memcmp(a + f.offset, b + f.offset, f.width) == 0) continue;
      const std::string name(f.name);
      std::string va = Value(a, f), vb = Value(b, f);
      if (va != vb) {
        Line(who + ": " + name + " " + va + " -> " + vb);
      } else {
        size_t n = 0;
        for (size_t i = 0; i < f.width; ++i) n += a[f.offset + i] != b[f.offset + i];
        Line(who + ": " + name + " " + va + " kept, but " + std::to_string(n) +
             " bytes behind its length differ");
      }
    }
    // Each byte no field covers by its own name, the first few of them:
    // a pass must leave every one as it was.
    uint64_t unnamed = 0;
    for (size_t i = 0; i < layout.size(); ++i) {
      if (layout.Named(i) || a[i] == b[i]) continue;
      if (++unnamed <= kUnnamedShown) {
        Line(who + ": " + UngovernedByteName(layout.kind(), i) + " " + Format("0x%02X", a[i]) +
             " -> " + Format("0x%02X", b[i]));
      }
    }
    if (unnamed > kUnnamedShown) {
      Line(who + ": ... and " + std::to_string(unnamed - kUnnamedShown) + " more bytes of " +
           std::string(RecordFileName(layout.kind())) + " (no template field)");
    }
    totals.unnamedBytes += unnamed;
    return true;
  }

  void Line(const std::string& s) {
    if (summary_) return;
    progress_.Clear();
    out_ << s << "\n";
  }

 private:
  std::ostream& out_;
  bool summary_;
  Progress& progress_;
};

struct Side {
  Side(Env& env, const std::string& usersPath, const std::string& extPath)
      : users(env, usersPath, kUserRecordSize), ext(env, extPath, kExtUserRecordSize) {}
  RecordReader users;
  RecordReader ext;
};

// Record counts and the part records at the ends of one file of both sides.
void CompareEnds(std::string_view file, const RecordReader& a, const RecordReader& b,
                 std::ostream& out, Totals& totals) {
  out << file << ": " << a.Records() << " records in A, " << b.Records() << " in B\n";
  if (a.Records() != b.Records()) {
    totals.differ = true;
    const char* longer = a.Records() > b.Records() ? "A" : "B";
    out << file << ": records " << std::min(a.Records(), b.Records()) + 1 << " to "
        << std::max(a.Records(), b.Records()) << " only in " << longer << "\n";
  }
  for (auto [side, r] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
    if (!r->Part().empty()) {
      out << file << " of " << side << " ends in a part record of " << r->Part().size()
          << " bytes\n";
    }
  }
  if (a.Part().size() != b.Part().size()) {
    totals.differ = true;
  } else {
    uint64_t n = 0;
    for (size_t i = 0; i < a.Part().size(); ++i) n += a.Part()[i] != b.Part()[i];
    if (n > 0) {
      totals.differ = true;
      totals.unnamedBytes += n;
      out << file << ": " << n << " bytes of the part records differ\n";
    }
  }
}

}  // namespace

bool CompareUserBases(Env& env, const UserBasePaths& a, const UserBasePaths& b, std::ostream& out,
                      bool summary) {
  Side sa(env, a.users, a.ext);
  Side sb(env, b.users, b.ext);
  const Layout users(RecordKind::kUser, kUserRecordSize);
  const Layout exts(RecordKind::kExt, kExtUserRecordSize);
  Totals totals;
  uint64_t both = std::min(sa.users.Records(), sb.users.Records());
  uint64_t bothExt = std::min(sa.ext.Records(), sb.ext.Records());
  uint64_t last = std::max(both, bothExt);
  Progress progress("comparing users", last, &out);
  Comparer cmp(out, summary, progress);
  UserRecord named{};
  for (uint64_t i = 0; i < last; ++i) {
    progress.Step(i);
    // A break (where the command takes them) ends a long comparison.
    if (i % 4096 == 0 && BreakPending()) throw ToolError("interrupted");
    const uint8_t* ua = i < sa.users.Records() ? sa.users.Next() : nullptr;
    const uint8_t* ub = i < sb.users.Records() ? sb.users.Next() : nullptr;
    const uint8_t* xa = i < sa.ext.Records() ? sa.ext.Next() : nullptr;
    const uint8_t* xb = i < sb.ext.Records() ? sb.ext.Next() : nullptr;
    const uint8_t* who = ua ? ua : ub;
    std::string label = "user " + std::to_string(i + 1);
    if (who) {
      std::copy(who, who + kUserRecordSize, named.begin());
      label += " (" + Glyphs(user::Name(named)) + ")";
    }
    bool differs = false;
    if (ua && ub) differs |= cmp.Records(users, ua, ub, label, totals);
    if (xa && xb) differs |= cmp.Records(exts, xa, xb, label, totals);
    if (differs) ++totals.usersDiffering;
  }
  if (totals.usersDiffering > 0) totals.differ = true;
  progress.Clear();

  if (!summary && totals.usersDiffering > 0) out << "\n";
  CompareEnds(kUsersName, sa.users, sb.users, out, totals);
  CompareEnds(kExtName, sa.ext, sb.ext, out, totals);
  out << "users with differences: " << totals.usersDiffering << "\n";
  out << "bytes differing outside the named fields: " << totals.unnamedBytes << "\n";
  return totals.differ;
}

}  // namespace quillet::bbsfile
