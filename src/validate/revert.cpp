#include "validate/revert.h"

#include <algorithm>

#include "host/fields.h"
#include "validate/eligible.h"

namespace quillet {

namespace {

uint8_t* RecordOf(const FieldDef& f, UserRecord& u, ExtUserRecord& x) {
  return f.record == RecordKind::kUser ? u.data() : x.data();
}

// A text field put back: its old length byte and characters, and the bytes
// behind them that the pass's longer text covered.
void PutTextBack(const FieldChange& c, uint8_t* rec) {
  const FieldDef& f = *c.field;
  size_t room = f.width - 1;
  size_t oldLen = std::min(c.oldText.size(), room);
  size_t newLen = std::min<size_t>(c.newNumber, room);
  rec[f.offset] = static_cast<uint8_t>(oldLen);
  for (size_t i = 0; i < oldLen; ++i) rec[f.offset + 1 + i] = static_cast<uint8_t>(c.oldText[i]);
  for (size_t i = oldLen; i < newLen; ++i) {
    size_t h = i - oldLen;
    rec[f.offset + 1 + i] = h < c.hidden.size() ? static_cast<uint8_t>(c.hidden[h]) : 0;
  }
}

bool HoldsNew(const FieldChange& c, const uint8_t* rec) {
  const FieldDef& f = *c.field;
  if (f.kind == FieldKind::kText) {
    return rec[f.offset] == c.newNumber && FieldValueText(f, rec) == c.newText;
  }
  if (f.kind == FieldKind::kLetters) return ((FieldNumber(f, rec) ^ c.newNumber) & c.mask) == 0;
  return FieldNumber(f, rec) == c.newNumber;
}

// The field holds its value of before the pass again (put back already, by
// an earlier revert or by hand): nothing to put back, nothing left.
bool HoldsOld(const FieldChange& c, const uint8_t* rec) {
  const FieldDef& f = *c.field;
  if (f.kind == FieldKind::kText) return FieldValueText(f, rec) == c.oldText;
  return FieldNumber(f, rec) == c.oldNumber;
}

}  // namespace

UserRevert RevertUser(const JournalUser& passUser, UserRecord& u, ExtUserRecord& x) {
  UserRevert r;
  for (const FieldChange& c : passUser.changes) {
    const FieldDef& f = *c.field;
    uint8_t* rec = RecordOf(f, u, x);
    FieldChange back;
    back.field = &f;
    FieldChange left = back;
    left.left = true;
    switch (f.kind) {
      case FieldKind::kText: {
        std::string now = FieldValueText(f, rec);
        if (HoldsNew(c, rec)) {
          PutTextBack(c, rec);
          back.oldText = c.newText;
          back.oldNumber = c.newNumber;
          back.newText = c.oldText;
          back.newNumber = c.oldNumber;
          r.back.push_back(back);
        } else if (!HoldsOld(c, rec)) {
          left.oldText = c.newText;
          left.oldNumber = c.newNumber;
          left.newText = now;
          left.newNumber = rec[f.offset];
          r.left.push_back(left);
        }
        break;
      }
      case FieldKind::kLetters: {
        uint32_t now = FieldNumber(f, rec);
        uint32_t same = ~(now ^ c.newNumber) & c.mask;
        SetFieldNumber(f, rec, (now & ~same) | (c.oldNumber & same));
        if (same != 0) {
          back.mask = same;
          back.oldNumber = c.newNumber & same;
          back.newNumber = c.oldNumber & same;
          r.back.push_back(back);
        }
        // A letter is one bit: where it no longer holds what the pass set,
        // it holds its value of before the pass again, and stays so.
        break;
      }
      default: {
        uint32_t now = FieldNumber(f, rec);
        if (now == c.newNumber) {
          SetFieldNumber(f, rec, c.oldNumber);
          back.oldNumber = c.newNumber;
          back.newNumber = c.oldNumber;
          r.back.push_back(back);
        } else if (!HoldsOld(c, rec)) {
          left.oldNumber = c.newNumber;
          left.newNumber = now;
          r.left.push_back(left);
        }
        break;
      }
    }
  }
  r.waiting = Eligible(u);
  return r;
}

size_t HeldOfPass(const JournalUser& passUser, const UserRecord& u, const ExtUserRecord& x) {
  size_t held = 0;
  for (const FieldChange& c : passUser.changes) {
    const uint8_t* rec = c.field->record == RecordKind::kUser ? u.data() : x.data();
    if (HoldsNew(c, rec)) ++held;
  }
  return held;
}

bool HoldsPassExpiry(const JournalUser& passUser, const UserRecord& u) {
  for (const FieldChange& c : passUser.changes) {
    if (c.field->record == RecordKind::kUser && c.field->offset == user::kExpiryDate) {
      return HoldsNew(c, u.data());
    }
  }
  return true;
}

bool RevertChanges::Wants(uint64_t record, const UserRecord& u) {
  auto it = plan_.at.find(record);
  if (it == plan_.at.end()) return false;
  const JournalUser& p = it->second;
  if (user::Name(u) == p.name) return true;
  // Moved since the revert looked: never a guess at who is who, and the
  // record is copied as it is.
  missing_.push_back({p.record, p.name, "not at record " + std::to_string(record) + " any more"});
  return false;
}

bool RevertChanges::Change(uint64_t record, UserRecord& u, ExtUserRecord& x, JournalUser* line,
                           std::string* logLine) {
  const JournalUser& p = plan_.at.at(record);
  Done d{record, p, RevertUser(p, u, x)};
  // As before the pass already (a revert run again after one a crash cut
  // short, which this run finished): nothing to say of the user.
  if (d.revert.back.empty() && d.revert.left.empty()) return false;
  line->record = record;
  line->name = p.name;
  line->of = plan_.of;
  line->passRecord = p.record;
  line->changes = d.revert.back;
  line->changes.insert(line->changes.end(), d.revert.left.begin(), d.revert.left.end());
  *logLine = "Put back " + p.name + " (pass " + std::to_string(plan_.of) +
             "): " + std::to_string(d.revert.back.size()) + " fields back, " +
             std::to_string(d.revert.left.size()) + " left as the board has them";
  done_.push_back(std::move(d));
  return true;
}

std::vector<std::string> RevertChanges::Closing(uint64_t entry) const {
  std::vector<std::string> lines;
  for (const RevertMissing& m : plan_.missing) {
    lines.push_back(MissingLine(entry, m.passRecord, m.name, plan_.of, m.why));
  }
  for (const RevertMissing& m : missing_) {
    lines.push_back(MissingLine(entry, m.passRecord, m.name, plan_.of, m.why));
  }
  return lines;
}

}  // namespace quillet
