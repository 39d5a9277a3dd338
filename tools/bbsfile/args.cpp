// The tool's command-line grammar: positional arguments and --options.

#include "args.h"

#include <charconv>

#include "tool_error.h"

namespace quillet::bbsfile {

// Options and positional arguments may be mixed. A name in both sets counts as a switch, since
// switches are tested first.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
                     const std::set<std::string>& switches) {
  ParsedArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--" and "-x" are positional too: an option needs two dashes and at least one more
    // character.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      out.positional.push_back(a);
    } else if (switches.count(a)) {
      out.switches.insert(a);
    } else if (valued.count(a)) {
      if (i + 1 == args.size()) throw ToolError("option " + a + " needs a value");
      // Takes the next argument whatever it looks like, even "--backup". The line below relies on
      // the moved i.
      out.values[a] = args[++i];
      out.every[a].push_back(args[i]);
    } else {
      throw ToolError("unknown option " + a);
    }
  }
  return out;
}

uint64_t NumberOption(const ParsedArgs& a, const std::string& option, uint64_t fallback,
                      uint64_t min, uint64_t max) {
  auto it = a.values.find(option);
  // The fallback is returned without a range check.
  if (it == a.values.end()) return fallback;
  const std::string& text = it->second;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so "40x" reads as 40 and is refused
  // because end falls short. Overflow shows in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
    throw ToolError("option " + option + " wants a whole number from " + std::to_string(min) +
                    " to " + std::to_string(max) + ", not \"" + text + "\"");
  }
  return v;
}

}  // namespace quillet::bbsfile
