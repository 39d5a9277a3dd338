// Finds a board's user files from its directory, through the program's own
// settings reader, CONFIG.PRO reader and path layer.

#include "board_dir.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "file_io.h"
#include "host/board_names.h"
#include "host/host_dirs.h"
#include "log/fatal_exit.h"
#include "platform/end.h"
#include "platform/fs_path.h"
#include "program_path.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "tool_error.h"

namespace quillet::bbsfile {

namespace {

namespace fs = std::filesystem;

// DOSBox's layout, as `make --dosbox` lays it out.
constexpr const char* kDosBoxBoard = "PB";

// The board's directory as the program started there would see it: the
// system directory is DIR itself whatever PROBOARD the caller's shell has
// set, and the drives QUILLET.INI maps are kept for the messages.
class BoardEnv final : public EnvWrapper {
 public:
  explicit BoardEnv(std::unique_ptr<Env> target)
      : EnvWrapper(target.get()), own_(std::move(target)) {}
  std::vector<std::string> Environment() override { return {}; }
  void VisitEnvironment(const std::function<bool(std::string_view)>&) override {}
  void SetDrives(const DriveMap& drives) override {
    drives_ = drives;
    target()->SetDrives(drives);
  }
  const DriveMap& drives() const { return drives_; }

 private:
  std::unique_ptr<Env> own_;
  DriveMap drives_;
};

// The spelling `name` has in `dir`, or empty when it is not there.
std::string Spelling(Env& env, const std::string& dir, std::string_view name) {
  std::vector<std::string> names;
  if (env.Spellings(NativeIn(dir, std::string(name)), &names) != kOk || names.empty()) return {};
  return names.front();
}

std::string Absolute(const std::string& dir) {
  std::error_code ec;
  std::string abs = PathText(fs::absolute(FsPath(dir), ec).lexically_normal());
  if (ec) return dir;
  return WithoutEndSeparator(NativeShape(abs));
}

}  // namespace

BoardPlace PlaceBoard(Env& env, const std::string& dir, bool dosbox) {
  BoardPlace p;
  p.given = dir;
  std::string board = dir;
  if (dosbox) {
    std::string pb = Spelling(env, dir, kDosBoxBoard);
    board = NativeIn(dir, pb.empty() ? kDosBoxBoard : pb);
    if (Spelling(env, board, kConfigName).empty()) {
      throw ToolError("no board in " + Shown(board) +
                      ": it holds no CONFIG.PRO (with --dosbox, DIR is the DOSBox drive and the "
                      "board is DIR/PB)");
    }
  }
  if (!Spelling(env, board, kConfigName).empty()) {
    p.boardDir = Absolute(board);
    p.viaConfig = true;
    return p;
  }
  // No CONFIG.PRO: the user files are here, or this is a drive of DOSBox's
  // named without --dosbox.
  std::string pb = Spelling(env, dir, kDosBoxBoard);
  bool userFiles =
      !Spelling(env, dir, kUsersName).empty() || !Spelling(env, dir, kUsersBackupName).empty();
  if (!userFiles && !pb.empty() && !Spelling(env, NativeIn(dir, pb), kConfigName).empty()) {
    throw ToolError(Shown(dir) + " holds no CONFIG.PRO and no user files, but " +
                    Shown(NativeIn(dir, pb)) +
                    " holds a board: name that directory, or give --dosbox");
  }
  p.boardDir = p.userDir = dir;
  return p;
}

void FindUserFiles(BoardPlace& p) {
  if (!p.viaConfig) return;
  const std::string config = NativeIn(p.boardDir, std::string(kConfigName));
  // The program beside its QUILLET.INI, started in the board's directory.
  BoardEnv env(NewSystemEnv(NativeIn(p.boardDir, kProgramFile), p.boardDir));
  IniFile ini(env);
  Code settings = kOk;
  try {
    (void)ReadSettings(env, ini);
  } catch (const RunEnd& e) {
    settings = e.code;  // no drives then; a path that needs one says so below
  }
  std::string dos;
  if (Code c = HostDirs(env).FindUserDir(&dos)) Fail("cannot read", config, c);
  // The directory must be there; the name in it is looked up like any.
  Resolved r = ResolveDos(p.boardDir, env.drives(), dos + std::string(kUsersName), true);
  if (r.code != kOk) {
    std::string why;
    if (dos.size() >= 2 && dos[1] == ':') {
      char drive = dos[0] >= 'a' && dos[0] <= 'z' ? static_cast<char>(dos[0] - 'a' + 'A') : dos[0];
      if (settings != kOk) {
        why = " (QUILLET.INI of " + Shown(p.boardDir) + " cannot be read: " + CodeText(settings) +
              "; its [DRIVES] would map " + std::string(1, drive) + ":)";
      } else if (!env.drives().count(drive)) {
        why = " (drive " + std::string(1, drive) + ": has no entry in [DRIVES] of " +
              Shown(NativeIn(p.boardDir, std::string(kSettingsFileName))) + ")";
      }
    }
    throw ToolError("the user files directory " + Shown(dos) + " that " + Shown(config) +
                    " names cannot be found: " + CodeText(r.code) + why);
  }
  p.userDir = NativeShape(PathText(FsPath(r.native).parent_path()));
  if (p.userDir.empty()) p.userDir = std::string(".");
}

BoardPlace LocateBoard(Env& env, const std::string& dir, bool dosbox) {
  BoardPlace p = PlaceBoard(env, dir, dosbox);
  FindUserFiles(p);
  return p;
}

}  // namespace quillet::bbsfile
