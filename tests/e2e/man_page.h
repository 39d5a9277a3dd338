#ifndef QUILLET_TESTS_E2E_MAN_PAGE_H_
#define QUILLET_TESTS_E2E_MAN_PAGE_H_

// Just enough of a manual page's source and of a usage text to compare what
// they say about a program's command line: the synopsis lines, the options
// each command names, and the items that describe them. Both are parsed as
// they stand, so a new option needs no change here, only in the page.

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::testing {

// The text of one line of page source as man shows it: the font requests'
// words joined (the alternating ones without blanks, .B and .I with), the
// escapes of a dash, a backslash and a font change undone.
inline std::string RoffText(const std::string& line) {
  std::string macro, rest = line;
  if (!line.empty() && line[0] == '.') {
    size_t end = line.find_first_of(" \t");
    macro = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    rest = end == std::string::npos ? "" : line.substr(end + 1);
  }
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '\\' && i + 1 < rest.size()) {
      char e = rest[++i];
      if (e == '-' || e == ' ') {
        word += e == '-' ? '-' : ' ';
      } else if (e == 'e' || e == '\\') {
        word += '\\';
      } else if (e == 'f' && i + 1 < rest.size()) {
        ++i;  // \fB, \fI, \fR, \fP: the font only
      } else if (e == '(' && i + 2 < rest.size()) {
        i += 2;
        word += '?';
      } else if (e == '[') {
        i = rest.find(']', i);
        if (i == std::string::npos) i = rest.size();
        word += '?';
      }  // \& and the like: nothing shown
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted && !macro.empty()) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  const bool alternating = macro.size() == 2 && macro.find_first_not_of("BIR") == std::string::npos;
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty() && !alternating) text += ' ';
    text += w;
  }
  return text;
}

// The words of `text` that are options: one or two dashes and a name, at
// the start of a word or after a bracket, comma or bar.
inline std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    if (i > 0 && std::string(" \t[(,|").find(text[i - 1]) == std::string::npos) continue;
    size_t name = text[i + 1 < text.size() ? i + 1 : i] == '-' ? i + 2 : i + 1;
    size_t end = name;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 (end > name && text[end] == '-'))) {
      ++end;
    }
    if (end > name && std::isalpha(static_cast<unsigned char>(text[name]))) {
      found.insert(text.substr(i, end - i));
    }
    i = end;
  }
  return found;
}

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline bool IsCommandWord(const std::string& w) {
  return !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// What a usage text or a page's synopsis says: each synopsis line (the
// program's name left out, blanks made single), the commands, and the
// options named for each command ("" for the program's own).
struct CommandLine {
  std::vector<std::string> lines;
  std::set<std::string> commands;
  std::map<std::string, std::set<std::string>> options;
};

// Files a synopsis line of `program` (its words, the first the program's
// name or path) under its command.
inline void AddSynopsisLine(CommandLine& c, const std::vector<std::string>& words) {
  std::string line, command;
  if (words.size() > 1 && IsCommandWord(words[1])) command = words[1];
  for (size_t i = 1; i < words.size(); ++i) line += (i > 1 ? " " : "") + words[i];
  if (!command.empty()) c.commands.insert(command);
  c.lines.push_back(line);
  std::set<std::string> named = OptionsIn(line);
  c.options[command].insert(named.begin(), named.end());
}

inline bool NamesProgram(const std::string& word, const std::string& program) {
  std::string base = word.substr(word.find_last_of('/') + 1);
  return Lower(base) == program;
}

// A usage text: a line that begins with the program's name (after a
// "Usage:") starts a synopsis, and the lines after it that begin with `[`
// go on with it; a line that begins with a dash names options of the
// command of the synopsis above it. Other lines describe, and are passed
// over. `<V>ALIDATE`, the way a DOS usage marks the letters that must be
// typed, is read as the page writes it, V[ALIDATE].
inline CommandLine ParseUsage(const std::string& usage, const std::string& program) {
  CommandLine c;
  std::vector<std::string> pending;
  std::string command;
  auto flush = [&] {
    if (!pending.empty()) AddSynopsisLine(c, pending);
    pending.clear();
  };
  std::istringstream in(usage);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = Words(line);
    if (!words.empty() && words[0] == "Usage:") words.erase(words.begin());
    if (words.empty()) {
      flush();
      continue;
    }
    for (std::string& w : words) {
      size_t open = w.find('<'), close = w.find('>');
      if (open != std::string::npos && close != std::string::npos && close > open) {
        w = w.substr(0, open) + w.substr(open + 1, close - open - 1) + "[" + w.substr(close + 1) +
            "]";
      }
    }
    // The version line that some usage texts begin with names the program
    // too, but no arguments.
    const bool arguments = words.size() == 1 || words[1][0] == '[' || words[1][0] == '-' ||
                           IsCommandWord(words[1]) ||
                           std::isupper(static_cast<unsigned char>(words[1][0]));
    if (NamesProgram(words[0], program) && arguments) {
      flush();
      pending = words;
      command = words.size() > 1 && IsCommandWord(words[1]) ? words[1] : "";
    } else if (words[0][0] == '[' && !pending.empty()) {
      pending.insert(pending.end(), words.begin(), words.end());
    } else {
      flush();
      if (words[0][0] == '-') {
        std::set<std::string> named = OptionsIn(words[0]);
        c.options[command].insert(named.begin(), named.end());
      }
    }
  }
  flush();
  return c;
}

// A manual page: its SYNOPSIS (lines parted by .br), and the options its
// items describe, each filed under the command whose item holds it (items
// of the OPTIONS and COMMANDS sections; an item that begins with a command
// opens that command's part, its nested items belong to it).
struct ManPage {
  CommandLine synopsis;
  std::map<std::string, std::set<std::string>> described;
};

inline ManPage ParseManPage(const std::string& source, const std::string& program) {
  ManPage page;
  std::string section, line, pendingText, command;
  bool tag = false;
  int depth = 0;
  auto flushSynopsis = [&] {
    std::vector<std::string> words = Words(pendingText);
    if (!words.empty() && NamesProgram(words[0], program)) AddSynopsisLine(page.synopsis, words);
    pendingText.clear();
  };
  std::istringstream in(source);
  while (std::getline(in, line)) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (line.rfind(".SH", 0) == 0) {
      if (section == "SYNOPSIS") flushSynopsis();
      section = RoffText(line);
      command.clear();
      depth = 0;
      continue;
    }
    if (section == "SYNOPSIS") {
      if (line == ".br") {
        flushSynopsis();
      } else {
        pendingText += ' ';
        pendingText += RoffText(line);
      }
      continue;
    }
    if (section != "OPTIONS" && section != "COMMANDS") continue;
    if (line.rfind(".RS", 0) == 0) ++depth;
    if (line.rfind(".RE", 0) == 0 && depth > 0) --depth;
    if (line.rfind(".TP", 0) == 0) {
      tag = true;
      continue;
    }
    if (!tag) continue;
    tag = false;
    std::string text = RoffText(line);
    std::vector<std::string> words = Words(text);
    if (depth == 0) {
      command = !words.empty() && page.synopsis.commands.count(words[0]) ? words[0] : "";
    }
    std::set<std::string> named = OptionsIn(text);
    page.described[command].insert(named.begin(), named.end());
  }
  if (section == "SYNOPSIS") flushSynopsis();
  return page;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_E2E_MAN_PAGE_H_
