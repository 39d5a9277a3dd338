#ifndef QUILLET_TOOLS_BBSFILE_ARGS_H_
#define QUILLET_TOOLS_BBSFILE_ARGS_H_

// The tool's command-line grammar: positional arguments and --options.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillet::bbsfile {

// A command line split into positional arguments, options with a value
// ("--users 40") and switches ("--backup").
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;              // the last of each
  std::map<std::string, std::vector<std::string>> every;  // each, in order
  std::set<std::string> switches;
  bool Has(const std::string& name) const { return values.count(name) || switches.count(name); }
};
// Unknown options and options without their value are ToolErrors.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
                     const std::set<std::string>& switches);
// A whole decimal number in [min, max], or a ToolError naming `option`.
uint64_t NumberOption(const ParsedArgs& a, const std::string& option, uint64_t fallback,
                      uint64_t min, uint64_t max);

}  // namespace quillet::bbsfile

#endif  // QUILLET_TOOLS_BBSFILE_ARGS_H_
