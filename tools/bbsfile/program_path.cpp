// The program a command means, and where it is started: a --program path
// as the shell would take it, else the board's own link.

#include "program_path.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "platform/fs_path.h"
#include "tool_error.h"
#ifdef _WIN32
#include <memory>
#include <string_view>

#include "platform/env.h"
#endif

namespace quillet::bbsfile {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The value of the variable `name` (in any case) of the system's
// environment, as the program is handed it.
std::string Variable(const std::string& dir, std::string_view name) {
  std::unique_ptr<Env> env = NewSystemEnv(kProgramFile, dir);
  for (const std::string& entry : env->Environment()) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), name)) {
      return entry.substr(eq + 1);
    }
  }
  return {};
}

// The pieces of a list such as PATH, split at ';', each without the quotes
// a piece may stand in.
std::vector<std::string> Pieces(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece;
    for (size_t i = start; i < end; ++i) {
      if (list[i] != '"') piece += list[i];
    }
    if (!piece.empty()) out.push_back(piece);
    start = end + 1;
  }
  return out;
}

// What cmd started in `dir` runs for the bare name `name`: the first
// directory, `dir` itself and then those of PATH, that holds the name with
// one of PATHEXT's extensions (or as it stands, when it has one). Empty
// when there is none.
std::string SearchLikeCmd(const std::string& name, const std::string& dir, bool* outside) {
  std::vector<std::string> dirs = {dir};
  for (const std::string& d : Pieces(Variable(dir, "PATH"))) dirs.push_back(d);
  std::string pathext = Variable(dir, "PATHEXT");
  std::vector<std::string> exts = Pieces(pathext.empty() ? ".COM;.EXE;.BAT;.CMD" : pathext);
  std::vector<std::string> names;
  if (name.find('.') != std::string::npos) names.push_back(name);
  for (std::string ext : exts) {
    // The name as the board's directory spells the program.
    for (char& c : ext) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    names.push_back(name + ext);
  }
  for (size_t i = 0; i < dirs.size(); ++i) {
    for (const std::string& n : names) {
      const fs::path candidate = (FsPath(dir) / FsPath(dirs[i]) / FsPath(n)).lexically_normal();
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      std::string found = NativeShape(PathText(candidate));
      if (!SameText(PathText(candidate.extension()), ".exe")) {
        throw ToolError(Shown(found) + " is what cmd would start for " + Shown(name) +
                        ", and check cannot see into it: give the program with --program PATH");
      }
      if (outside != nullptr) *outside = i > 0;
      return found;
    }
  }
  return {};
}
#endif

}  // namespace

std::string ProgramArg(const ParsedArgs& a, const std::string& dir, bool* searched) {
  if (searched != nullptr) *searched = false;
  auto it = a.values.find("--program");
  if (it != a.values.end()) {
    const std::string& p = it->second;
    if (p.find_first_of("/\\") == std::string::npos) {
#ifdef _WIN32
      std::string found = SearchLikeCmd(p, dir, searched);
      return found.empty() ? p : found;
#else
      return p;  // searched in PATH
#endif
    }
    if (!fs::exists(FsPath(p))) throw ToolError("no program at " + Shown(p));
    return NativeShape(PathText(fs::absolute(FsPath(p)).lexically_normal()));
  }
#ifdef _WIN32
  // Started by its name, as a scheduled task or cmd starts it.
  std::string found = SearchLikeCmd("quillet", dir, searched);
  return found.empty() ? kProgramFile : found;
#else
  std::error_code ec;
  if (fs::exists(fs::symlink_status(FsPath(dir) / kProgramFile, ec))) {
    return std::string("./") + kProgramFile;
  }
  return kProgramFile;
#endif
}

std::string WithoutEndSeparator(std::string path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  size_t root = 1;
#ifdef _WIN32
  // C:\ and \\server\share\ are roots, whose separator is part of the name.
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) {
    root = 3;
  } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    size_t server = path.find_first_of("/\\", 2);
    size_t share = server == std::string::npos ? server : path.find_first_of("/\\", server + 1);
    root = share == std::string::npos ? path.size() : share + 1;
  }
#endif
  while (path.size() > root && separator(path.back())) path.pop_back();
  return path;
}

std::string WorkDirOf(const std::string& dir) {
  return WithoutEndSeparator(NativeShape(PathText(fs::absolute(FsPath(dir)).lexically_normal())));
}

}  // namespace quillet::bbsfile
