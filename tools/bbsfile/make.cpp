// bbsfile make: a synthetic board, the same bytes for the same seed.
//
// Every byte that no field of host/records.h names is drawn at random, so a
// diff of the user base before and after a pass shows any byte the pass had
// no business touching.

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "check.h"
#include "commands.h"
#include "file_io.h"
#include "host/board_names.h"
#include "host/records.h"
#include "platform/fs_path.h"
#include "platform/short_path.h"
#include "platform/wide_text.h"
#include "program_path.h"
#include "settings/settings.h"
#include "text.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

// splitmix64: small, fast, and the same sequence on every platform (the
// standard library's distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  uint32_t Sparse32() { return static_cast<uint32_t>(Next() & Next() & Next()); }
  void Fill(uint8_t* p, size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t v = Next();
      for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint64_t v = Next();
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  uint64_t state_;
};

// One stream per file, so each file depends on the seed alone.
enum Stream : uint64_t { kUsers = 1, kExts, kTemplates, kConfig, kPick };
Rng StreamOf(uint64_t seed, Stream s) {
  Rng mix(seed ^ (s * 0xD1B54A32D192ED03ull));
  return Rng(mix.Next());
}

// Some names carry code page 437 letters (0x81 u-umlaut, 0x82 e-acute,
// 0x87 c-cedilla, 0x94 o-umlaut, 0xA4 n-tilde), as boards abroad had them.
const std::vector<std::string> kFirstNames = {
    "Ann",    "Bill", "Carol",   "Dave",      "Edith",    "Frank",       "Grace",   "Hank",
    "Irene",  "Jack", "Karen",   "Larry",     "Mona",     "Ned",         "Olive",   "Pete",
    "Quinn",  "Rita", "Sam",     "Tina",      "Uma",      "Victor",      "Wendy",   "Xavier",
    "Yvonne", "Zack", "Ren\x82", "J\x81rgen", "Bj\x94rn", "Fran\x87ois", "Nu\xA4o", "Chloe"};
const std::vector<std::string> kLastNames = {
    "Baker", "Carter", "Dalton", "Evans",     "Fisher",          "Garcia",   "Hughes",
    "Irwin", "Jensen", "Keller", "Lambert",   "Moreau",          "Nolan",    "O'Brien",
    "Price", "Quill",  "Reyes",  "Stone",     "Turner",          "Upton",    "Vance",
    "Walsh", "Young",  "Zimmer", "M\x81ller", "Ib\xA0\xA4\x65z", "Sch\x94n", "Lef\x82vre"};

const std::vector<std::string> kWaitingComments = {"",
                                                   "",
                                                   "New user",
                                                   "Found us on a BBS list",
                                                   "Wants the file areas",
                                                   "Called from work",
                                                   "Hello from Leeds"};
const std::vector<std::string> kHeldComments = {"~Waiting for a voice call",
                                                "~Hold: no reply to mail", "~Second account?", "~"};
const std::vector<std::string> kValidatedComments = {
    "Validated by the sysop",  "Regular caller", "Supporter since 1994", "Sysop's friend", "",
    "Moved from the old board"};

struct KnownTemplate {
  const char* name;
  uint16_t level;
  uint16_t days;
  uint16_t credit;
  const char* comment;
};
const KnownTemplate kKnownTemplates[] = {
    {"NEWUSER", 20, 30, 100, "Validated new user"},
    {"SUPPORTER", 50, 365, 1000, "Supporter of the board"},
    {"REGULAR", 30, 90, 250, "Regular caller"},
    {"VISITOR", 10, 14, 0, "Visitor"},
    {"MEMBER", 40, 180, 500, "Club member"},
    {"PATRON", 80, 730, 5000, "Patron of the board"},
};
constexpr size_t kKnownCount = sizeof kKnownTemplates / sizeof kKnownTemplates[0];

std::string TemplateName(size_t i) {
  if (i < kKnownCount) return kKnownTemplates[i].name;
  return "TEMPLATE" + std::to_string(i + 1);
}

uint16_t TemplateLevel(size_t i) {
  if (i < kKnownCount) return kKnownTemplates[i].level;
  return static_cast<uint16_t>(100 + i);
}

// VALPATH entry j is level 5 (j + 1).
uint16_t ValpathLevel(size_t j) {
  return static_cast<uint16_t>(5 * (j + 1));
}
constexpr uint64_t kMaxValpath = 65535 / 5 - 1;

struct MakeOptions {
  std::string dir;
  uint64_t users = 0;
  uint64_t seed = 0;
  double eligible = 0.5;
  size_t templates = 3;
  size_t valpath = 3;
  unsigned loglevel = 2;
  std::string logpath;
  char drive = 0;       // 0: the native path in CONFIG.PRO when it fits; DOSBox's on Windows
  bool dosbox = false;  // dir is a drive: the board in X:\PB, its users in X:\PB\USERS
  bool force = false;   // replace the board files a directory holds
};

// Where the files go: the system directory (CONFIG.PRO, TEMPLATE.PB) with
// QUILLET.INI, and the user-files directory. The default layout has both in
// the directory made.
struct Layout {
  std::string boardDir;
  std::string userDir;
};

// DOSBox's layout: the board's directory and its user files under the
// directory mounted as the drive.
constexpr const char* kDosBoxBoard = "PB";
constexpr const char* kDosBoxUsers = "USERS";

// Which system's layout make writes. Windows has drive letters of its own
// and reads no [DRIVES]: there CONFIG.PRO names the user files as a DOS
// board on that machine would, and QUILLET.INI maps no drive.
#ifdef _WIN32
constexpr bool kWindowsLayout = true;
#else
constexpr bool kWindowsLayout = false;
#endif

double FractionOption(const ParsedArgs& a, const std::string& option, double fallback) {
  auto it = a.values.find(option);
  if (it == a.values.end()) return fallback;
  const std::string& t = it->second;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !(v >= 0 && v <= 1)) {
    throw ToolError("option " + option + " wants a fraction from 0 to 1, not \"" + t + "\"");
  }
  return v;
}

MakeOptions ReadOptions(const std::vector<std::string>& args) {
  ParsedArgs a = ParseArgs(args,
                           {"--users", "--seed", "--eligible", "--templates", "--valpath",
                            "--loglevel", "--logpath", "--drive"},
                           {"--force", "--dosbox"});
  if (a.positional.size() != 1) throw ToolError("make wants one directory");
  if (!a.values.count("--users") || !a.values.count("--seed")) {
    throw ToolError("make wants --users N and --seed S");
  }
  MakeOptions o;
  o.dir = a.positional[0];
  o.force = a.switches.count("--force") > 0;
  o.dosbox = a.switches.count("--dosbox") > 0;
  o.users = NumberOption(a, "--users", 0, 0, UINT32_MAX);
  o.seed = NumberOption(a, "--seed", 0, 0, UINT64_MAX);
  o.eligible = FractionOption(a, "--eligible", o.eligible);
  o.templates = NumberOption(a, "--templates", o.templates, 0, 65535);
  o.valpath = NumberOption(a, "--valpath", o.templates, 0, kMaxValpath);
  o.loglevel = static_cast<unsigned>(NumberOption(a, "--loglevel", o.loglevel, 0, 255));
  if (a.values.count("--logpath")) o.logpath = a.values.at("--logpath");
  if (a.values.count("--drive")) {
    const std::string& d = a.values.at("--drive");
    if (d.size() != 1 || !std::isalpha(static_cast<unsigned char>(d[0]))) {
      throw ToolError("option --drive wants one letter, not \"" + d + "\"");
    }
    o.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    if (kWindowsLayout && !o.dosbox) {
      throw ToolError(
          "option --drive names a drive for QUILLET.INI's [DRIVES], which Windows "
          "does not read: CONFIG.PRO names the directory by its own path here; leave "
          "--drive out (with --dosbox it is the drive DOSBox mounts DIR as)");
    }
  }
  return o;
}

std::string DateText(Rng& r) {
  return Format("%02u-%02u-%02u", r.Below(12) + 1, r.Below(28) + 1, (90 + r.Below(20)) % 100);
}

template <typename T>
const T& Pick(Rng& r, const std::vector<T>& v) {
  return v[r.Below(static_cast<uint32_t>(v.size()))];
}

struct Tally {
  uint64_t waiting = 0, held = 0, validated = 0;
};

void WriteUsers(Env& env, const MakeOptions& o, const std::string& dir, Tally& tally) {
  Rng r = StreamOf(o.seed, kUsers);
  Rng pick = StreamOf(o.seed, kPick);
  BulkWriter out(env, InDir(dir, std::string(kUsersName)));
  // Exactly round(N * FRACTION) users wait, spread at random (selection
  // sampling: each user is picked with the share of picks still to make).
  uint64_t toPick = static_cast<uint64_t>(std::llround(static_cast<double>(o.users) * o.eligible));
  UserRecord u;
  for (uint64_t i = 0; i < o.users; ++i) {
    bool waiting = pick.Next() % (o.users - i) < toPick;
    if (waiting) --toPick;
    r.Fill(u.data(), u.size());
    uint16_t valLevel =
        o.valpath > 0 ? ValpathLevel(r.Below(static_cast<uint32_t>(o.valpath))) : ValpathLevel(0);
    user::SetName(u, Pick(r, kFirstNames) + " " + Pick(r, kLastNames));
    user::SetCredit(u, r.Below(5000));
    user::SetFlags(u, r.Sparse32());
    if (waiting) {
      ++tally.waiting;
      user::SetLevel(u, valLevel);
      user::SetExpiryDate(u, "00-00-00");
      user::SetComment(u, Pick(r, kWaitingComments));
    } else if (r.Below(3) == 0) {
      ++tally.held;
      user::SetLevel(u, valLevel);
      user::SetExpiryDate(u, "00-00-00");
      user::SetComment(u, Pick(r, kHeldComments));
    } else {
      ++tally.validated;
      user::SetLevel(u, o.templates > 0 ? TemplateLevel(r.Below(static_cast<uint32_t>(o.templates)))
                                        : valLevel);
      user::SetExpiryDate(u, DateText(r));
      user::SetComment(u, Pick(r, kValidatedComments));
    }
    out.Put(u.data(), u.size());
  }
  out.Close();
}

void WriteExts(Env& env, const MakeOptions& o, const std::string& dir) {
  Rng r = StreamOf(o.seed, kExts);
  BulkWriter out(env, InDir(dir, std::string(kExtName)));
  ExtUserRecord x;
  for (uint64_t i = 0; i < o.users; ++i) {
    r.Fill(x.data(), x.size());
    out.Put(x.data(), x.size());
  }
  out.Close();
}

void WriteTemplates(Env& env, const MakeOptions& o, const std::string& dir) {
  Rng r = StreamOf(o.seed, kTemplates);
  BulkWriter out(env, InDir(dir, std::string(kTemplateName)));
  TemplateRecord t;
  for (size_t i = 0; i < o.templates; ++i) {
    r.Fill(t.data(), t.size());
    tmpl::SetName(t, TemplateName(i));
    if (i < kKnownCount) {
      const KnownTemplate& k = kKnownTemplates[i];
      tmpl::SetComment(t, k.comment);
      tmpl::SetU16(t, tmpl::kExpireDays, k.days);
      tmpl::SetU16(t, tmpl::kCreditAdd, k.credit);
    } else {
      tmpl::SetComment(t, "Validated with template " + std::to_string(i + 1));
      tmpl::SetU16(t, tmpl::kExpireDays, static_cast<uint16_t>(1 + i % 730));
      tmpl::SetU16(t, tmpl::kCreditAdd, static_cast<uint16_t>(r.Below(10) * 100));
    }
    tmpl::SetU16(t, tmpl::kLevel, TemplateLevel(i));
    for (size_t s = tmpl::kSwitch165; s <= tmpl::kSwitch170; ++s) {
      tmpl::SetByte(t, s, static_cast<uint8_t>(r.Below(3)));  // clear, set, leave
    }
    uint32_t on = r.Sparse32();
    tmpl::SetU32(t, tmpl::kFlagsOn, on);
    tmpl::SetU32(t, tmpl::kFlagsOff, r.Sparse32() & ~on);
    out.Put(t.data(), t.size());
  }
  out.Close();
}

void WriteConfig(Env& env, const MakeOptions& o, const std::string& dir,
                 const std::string& userFilesPath) {
  Rng r = StreamOf(o.seed, kConfig);
  ConfigRecord c;
  r.Fill(c.data(), c.size());
  config::SetUserFilesPath(c, userFilesPath);
  BulkWriter out(env, InDir(dir, std::string(kConfigName)));
  out.Put(c.data(), c.size());
  out.Close();
}

void WriteIni(Env& env, const MakeOptions& o, const std::string& dir, const std::string& absDir,
              char drive) {
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line("; Synthetic board made by bbsfile make: " + std::to_string(o.users) + " users, seed " +
       std::to_string(o.seed));
  line("[GENERAL]");
  line("LOGLEVEL = " + std::to_string(o.loglevel));
  if (!o.logpath.empty()) {
    line("[PATHS]");
    line("LOGPATH = " + o.logpath);
  }
  if (drive != 0) {
    line("[DRIVES]");
    line(std::string(1, drive) + " = " + absDir);
  }
  line("[VALPATH]");
  line("; user level = template name");
  for (size_t j = 0; j < o.valpath; ++j) {
    std::string name = o.templates > 0 ? TemplateName(j % o.templates) : "NEWUSER";
    line(std::to_string(ValpathLevel(j)) + " = " + name);
  }
  BulkWriter out(env, InDir(dir, std::string(kSettingsFileName)));
  out.Put(text);
  out.Close();
}

// A board's files, whose loss a mistyped directory must never cost.
constexpr std::string_view kBoardFiles[] = {kUsersName,    kExtName,          kConfigName,
                                            kTemplateName, kSettingsFileName, kUsersBackupName,
                                            kExtBackupName};

// Refuses directories that hold any of them, in any spelling.
void RefuseBoard(Env& env, const std::vector<std::string>& dirs) {
  std::string found;
  std::set<std::string> seen;
  for (const std::string& dir : dirs) {
    if (!seen.insert(dir).second) continue;
    for (std::string_view name : kBoardFiles) {
      std::vector<std::string> spellings;
      if (Code c = env.Spellings(InDir(dir, std::string(name)), &spellings); c != kOk) {
        Fail("cannot look into", dir, c);
      }
      for (const std::string& s : spellings) {
        found += (found.empty() ? "" : ", ") + Shown(dir == dirs.front() ? s : InDir(dir, s));
      }
    }
  }
  if (!found.empty()) {
    throw ToolError(dirs.front() + " holds a board already (" + found +
                    "): make would replace it; name an empty directory, or give --force to "
                    "replace these files");
  }
}

// How CONFIG.PRO names the user files, and the drive QUILLET.INI's
// [DRIVES] maps for it (0: none).
struct UserFilesName {
  std::string path;
  char mapped = 0;
};

std::string AbsoluteDir(const std::string& dir) {
  std::string absDir = PathText(std::filesystem::absolute(FsPath(dir)).lexically_normal());
  while (absDir.size() > 1 && absDir.back() == '/') absDir.pop_back();
  return absDir;
}

// Off Windows a native absolute path works as it stands ("/" is a
// separator); one too long for the 61-byte field goes through a drive
// letter that QUILLET.INI maps. Under DOSBox the drive is the directory
// made, and the user files lie below it.
UserFilesName MappedUserFiles(const MakeOptions& o, const std::string& absDir) {
  char drive = o.drive;
  if (o.dosbox && drive == 0) drive = 'C';
  if (drive == 0 && absDir.size() > config::kUserFilesPathWidth) drive = 'U';
  std::string path = drive != 0 ? std::string(1, drive) + ":\\" : absDir;
  if (o.dosbox) path += std::string(kDosBoxBoard) + "\\" + kDosBoxUsers + "\\";
  return {path, drive};
}

// `absDir` as a DOS board on Windows writes it: its code page 437 bytes or,
// where they cannot hold it (a letter that code page lacks, more than the
// field's 61), the short name Windows keeps for it, which is ASCII on most
// volumes.
std::string DosPathOf(const std::string& absDir) {
  constexpr size_t kWidth = config::kUserFilesPathWidth;
  std::string dos;
  const bool whole = Cp437FromUtf8(absDir, &dos);
  if (whole && dos.size() <= kWidth) return dos;
  std::string shortDir, shortDos;
  if (ShortPathOf(absDir, &shortDir) && Cp437FromUtf8(shortDir, &shortDos) &&
      shortDos.size() <= kWidth) {
    return shortDos;
  }
  const std::string why = whole ? "is " + std::to_string(dos.size()) + " characters long"
                                : "has letters that code page lacks";
  throw ToolError("cannot name " + absDir + " in CONFIG.PRO, which holds " +
                  std::to_string(kWidth) + " characters of code page 437: the path " + why +
                  ", and Windows gives it no short (8.3) name that fits; make the board in a "
                  "shorter directory, or in one named in code page 437's letters");
}

// On Windows. Under DOSBox the relative USERS\ serves both programs that
// read CONFIG.PRO: the DOS board, whose current directory is C:\PB, finds
// C:\PB\USERS, and quillet.exe started in DIR\PB finds DIR\PB\USERS; an
// absolute path would hold for one of the two only.
UserFilesName WindowsUserFiles(const MakeOptions& o, const std::string& absDir) {
  if (o.dosbox) return {std::string(kDosBoxUsers) + "\\", 0};
  return {DosPathOf(absDir), 0};
}

// What make says at its end: what it made and, under DOSBox, how the
// emulator and the program are to be set up for it.
void SayMade(std::ostream& out, const MakeOptions& o, const Tally& tally, const std::string& absDir,
             const UserFilesName& named) {
  out << "Made a board in " << absDir << ": " << o.users << " users (" << tally.waiting
      << " waiting for validation, " << tally.held << " held with \"~\", " << tally.validated
      << " validated), " << o.templates << " templates, " << o.valpath
      << " VALPATH entries; UserFilesPath " << (kWindowsLayout ? Glyphs(named.path) : named.path)
      << "\n";
  if (!o.dosbox) return;
  if (kWindowsLayout) {
    const char drive = o.drive != 0 ? o.drive : 'C';
    const std::string board = absDir + (absDir.back() == '\\' ? "" : "\\") + kDosBoxBoard;
    out << "For DOSBox, this line in the [autoexec] section of its configuration makes " << absDir
        << " drive " << drive << ": and the board " << drive << ":\\" << kDosBoxBoard << ":\n"
        << "    mount " << static_cast<char>(std::tolower(static_cast<unsigned char>(drive)))
        << " \"" << absDir << "\"\n"
        << "Copy " << kProgramFile << " into " << board << ", beside QUILLET.INI, and start it in "
        << board << " (a scheduled task's \"Start in\")\n";
    return;
  }
  std::string board = InDir(absDir, kDosBoxBoard);
  out << "Drive " << named.mapped << ": is " << absDir << ", the board is " << named.mapped << ":\\"
      << kDosBoxBoard << " (" << board << "): start the program as " << board << "/" << kProgramFile
      << " in " << board << "\n";
}

}  // namespace

int Make(const Invocation& in) {
  Env& env = in.env;
  const std::vector<std::string>& args = in.args;
  std::ostream& out = in.out;
  MakeOptions o = ReadOptions(args);
  Layout at{o.dir, o.dir};
  if (o.dosbox) {
    at.boardDir = InDir(o.dir, kDosBoxBoard);
    at.userDir = InDir(at.boardDir, kDosBoxUsers);
  }
  if (!o.force) RefuseBoard(env, {at.boardDir, at.userDir});
  std::error_code ec;
  std::filesystem::create_directories(FsPath(at.userDir), ec);
  if (!ec) std::filesystem::create_directories(FsPath(at.boardDir), ec);
  if (ec) throw ToolError("cannot make the directory " + at.userDir + ": " + ec.message());
  const std::string absDir = AbsoluteDir(o.dir);
  // Named before anything of the board is touched: a directory CONFIG.PRO
  // cannot name is refused with the board as it was.
  const UserFilesName named =
      kWindowsLayout ? WindowsUserFiles(o, absDir) : MappedUserFiles(o, absDir);

  // A backup, marker or new file of an earlier pass belongs to the board
  // that was there: the next pass would finish that pass over this board.
  // So does its journal, whose users are not this board's.
  std::vector<std::string_view> stale{kUsersBackupName, kExtBackupName, kMarkerName, kJournalName};
  stale.insert(stale.end(), std::begin(kPassFileNames), std::end(kPassFileNames));
  for (std::string_view name : stale) {
    const std::string path = InDir(at.userDir, std::string(name));
    Code c = env.Delete(path);
    if (c != kOk && c != kFileNotFound) Fail("cannot delete", path, c);
  }

  Tally tally;
  WriteUsers(env, o, at.userDir, tally);
  WriteExts(env, o, at.userDir);
  WriteTemplates(env, o, at.boardDir);
  WriteConfig(env, o, at.boardDir, named.path);
  WriteIni(env, o, at.boardDir, absDir, named.mapped);
  SayMade(out, o, tally, absDir, named);
  return 0;
}

}  // namespace quillet::bbsfile
