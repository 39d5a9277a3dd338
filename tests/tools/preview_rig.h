#ifndef QUILLET_TESTS_TOOLS_PREVIEW_RIG_H_
#define QUILLET_TESTS_TOOLS_PREVIEW_RIG_H_

// What the preview tests share: a board as a sysop has it, the preview and
// a real pass run on it, and a picture of its directory to hold the preview
// to leaving it as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/command.h"
#include "support/test_env.h"
#include "support/tool_text.h"

namespace quillet::testing {

// Every name under a directory (the directory itself too) with a hash of
// its bytes and its modification time.
struct DirPicture {
  struct Item {
    size_t bytes = 0;
    std::filesystem::file_time_type mtime;
    bool operator==(const Item&) const = default;
  };
  std::map<std::string, Item> items;
  bool operator==(const DirPicture&) const = default;
};

inline DirPicture Picture(const std::string& dir) {
  namespace fs = std::filesystem;
  DirPicture p;
  p.items["."] = {0, fs::last_write_time(dir)};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).generic_string();
    DirPicture::Item item;
    item.mtime = fs::last_write_time(
        e.symlink_status().type() == fs::file_type::symlink ? e.path().parent_path() : e.path());
    if (e.is_regular_file() && !e.is_symlink())
      item.bytes = std::hash<std::string>()(ReadFile(e.path().string()));
    p.items[name] = item;
  }
  return p;
}

// The names that differ between two pictures, for the failure message.
inline std::string Changes(const DirPicture& a, const DirPicture& b) {
  std::string out;
  for (const auto& [name, item] : a.items) {
    auto it = b.items.find(name);
    if (it == b.items.end()) {
      out += " gone:" + name;
    } else if (!(it->second == item)) {
      out += " changed:" + name;
    }
  }
  for (const auto& [name, item] : b.items) {
    if (!a.items.count(name)) out += " new:" + name;
  }
  return out;
}

// The environment a board's nightly event gives the program.
inline std::vector<std::string> BoardEnvironment(const MadeBoard& b) {
  return {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", "PROBOARD=" + b.dir};
}

// The preview of the board, started in `cwd` (the test's own directory
// when empty).
inline CommandResult RunPreview(const MadeBoard& b, std::vector<std::string> extra = {},
                                const std::string& cwd = "") {
  std::vector<std::string> argv = {QUILLET_BBSFILE, "preview", b.dir};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<std::string> env = BoardEnvironment(b);
  CommandResult r = RunCommand(argv, cwd, &env);
  r.out = ToolText(r.out);
  r.err = ToolText(r.err);
  return r;
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

// The number after "label: " on its line of `text`, or -1.
inline long long Figure(const std::string& text, const std::string& label) {
  std::vector<std::string> lines = LinesStarting(text, label + ": ");
  if (lines.size() != 1) return -1;
  return std::stoll(lines[0].substr(label.size() + 2));
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TOOLS_PREVIEW_RIG_H_
