#ifndef QUILLET_TESTS_SUPPORT_JOURNAL_EFFECT_H_
#define QUILLET_TESTS_SUPPORT_JOURNAL_EFFECT_H_

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::testing {

// What a validation journal says took effect: for each entry with its done
// line, oldest first, its user and back lines without their kind and entry
// number, so that two journals of the same passes compare equal whatever
// their numbers and times. "" for a journal that holds no entry in effect.
inline std::string JournalEffect(const std::string& text) {
  std::map<std::string, std::vector<std::string>> lines;
  std::vector<std::string> order;
  std::set<std::string> done;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find('\t');
    if (a == std::string::npos) continue;
    size_t b = line.find('\t', a + 1);
    std::string kind = line.substr(0, a);
    std::string entry = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    if (kind == "pass" || kind == "revert") order.push_back(entry);
    if (kind == "done") done.insert(entry);
    if ((kind == "user" || kind == "back") && b != std::string::npos) {
      lines[entry].push_back(kind + "\t" + line.substr(b + 1));
    }
  }
  std::string effect;
  for (const std::string& entry : order) {
    if (done.count(entry) == 0) continue;
    effect += "--\n";
    for (const std::string& l : lines[entry]) effect += l + "\n";
  }
  return effect;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_JOURNAL_EFFECT_H_
