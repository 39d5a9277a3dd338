// Two user bases compared user by user. Each named field that differs is
// shown with its old and new value; every other byte is counted, since a
// pass must leave all of them as they were.

#include "compare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/board_names.h"
#include "host/records.h"
#include "platform/user_break.h"
#include "progress.h"
#include "record_reader.h"
#include "text.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

enum class Shown { kText, kNumber, kHex, kUserFlags };

// Where a named field lies. A text field spans its length byte and all the
// room behind it, since a shorter value leaves the old characters there.
struct FieldSpan {
  const char* name;
  size_t offset;
  size_t width;
  Shown shown;
  size_t max = 0;  // characters of a text field
};

const FieldSpan kUserFields[] = {
    {"UserRec.Name", user::kName, 1 + user::kNameMax, Shown::kText, user::kNameMax},
    {"UserRec.Comment", user::kComment, 1 + user::kCommentMax, Shown::kText, user::kCommentMax},
    {"UserRec.Attribute", user::kAttribute, 1, Shown::kHex},
    {"UserRec.Attribute2", user::kAttribute2, 1, Shown::kHex},
    {"UserRec.Flags", user::kFlags, 4, Shown::kUserFlags},
    {"UserRec.Credit", user::kCredit, 4, Shown::kNumber},
    {"UserRec.Level", user::kLevel, 2, Shown::kNumber},
    {"UserRec.ExpiryDate", user::kExpiryDate, 1 + user::kExpiryDateMax, Shown::kText,
     user::kExpiryDateMax},
};

const FieldSpan kExtFields[] = {
    {"ExtUserRec.Word135", ext::kWord135, 2, Shown::kNumber},
    {"ExtUserRec.Word137", ext::kWord137, 2, Shown::kNumber},
    {"ExtUserRec.Word139", ext::kWord139, 2, Shown::kNumber},
    {"ExtUserRec.Word162", ext::kWord162, 2, Shown::kNumber},
    {"ExtUserRec.Long164", ext::kLong164, 4, Shown::kHex},
    {"ExtUserRec.Long168", ext::kLong168, 4, Shown::kHex},
    {"ExtUserRec.Bits172", ext::kBits172, 4, Shown::kHex},
};

uint32_t Number(const uint8_t* rec, const FieldSpan& f) {
  if (f.width == 1) return rec[f.offset];
  if (f.width == 2) return field::GetU16(rec, f.offset);
  return field::GetU32(rec, f.offset);
}

std::string Value(const uint8_t* rec, const FieldSpan& f) {
  switch (f.shown) {
    case Shown::kText: {
      std::string quoted(1, '"');
      quoted += Glyphs(SafePascal(rec, f.offset, f.max));
      quoted += '"';
      return quoted;
    }
    case Shown::kNumber:
      return std::to_string(Number(rec, f));
    case Shown::kHex:
      return f.width == 1 ? Format("0x%02X", Number(rec, f)) : Format("0x%08X", Number(rec, f));
    case Shown::kUserFlags:
      return UserFlagLetters(Number(rec, f));
  }
  return {};
}

// One kind of record: its size, its named fields and which bytes they cover.
class Layout {
 public:
  template <size_t N>
  Layout(std::string_view file, size_t size, const FieldSpan (&fields)[N])
      : file_(file), size_(size), fields_(fields, fields + N), named_(size, false) {
    for (const FieldSpan& f : fields_) {
      std::fill(named_.begin() + static_cast<std::ptrdiff_t>(f.offset),
                named_.begin() + static_cast<std::ptrdiff_t>(f.offset + f.width), true);
    }
  }
  std::string_view file() const { return file_; }
  size_t size() const { return size_; }
  const std::vector<FieldSpan>& fields() const { return fields_; }
  bool Named(size_t offset) const { return named_[offset]; }

 private:
  std::string_view file_;
  size_t size_;
  std::vector<FieldSpan> fields_;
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
    for (const FieldSpan& f : layout.fields()) {
      if (std::memcmp(a + f.offset, b + f.offset, f.width) == 0) continue;
      std::string va = Value(a, f), vb = Value(b, f);
      if (va != vb) {
        Line(who + ": " + f.name + " " + va + " -> " + vb);
      } else {
        size_t n = 0;
        for (size_t i = 0; i < f.width; ++i) n += a[f.offset + i] != b[f.offset + i];
        Line(who + ": " + f.name + " " + va + " kept, but " + std::to_string(n) +
             " bytes behind its length differ");
      }
    }
    std::vector<size_t> offsets;
    for (size_t i = 0; i < layout.size(); ++i) {
      if (!layout.Named(i) && a[i] != b[i]) offsets.push_back(i);
    }
    if (!offsets.empty()) {
      totals.unnamedBytes += offsets.size();
      std::string at;
      for (size_t k = 0; k < offsets.size() && k < 8; ++k) {
        at += (k ? ", " : "") + std::to_string(offsets[k]);
      }
      if (offsets.size() > 8) at += ", ...";
      Line(who + ": " + std::to_string(offsets.size()) + " bytes outside the named fields of " +
           std::string(layout.file()) + " differ, at offsets " + at);
    }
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
  const Layout users(kUsersName, kUserRecordSize, kUserFields);
  const Layout exts(kExtName, kExtUserRecordSize, kExtFields);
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
