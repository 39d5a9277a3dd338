// A whole run of the program over host files and settings of any bytes:
// QUILLET.INI, CONFIG.PRO, TEMPLATE.PB, USERS.BBS, USERSPB.BBS and a marker
// of an unfinished pass, cut from the input at each "\n----\n". Nothing may
// fault or hang, and a run that ends with 0 leaves no marker behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "platform/screen_console.h"
#include "run/quillet.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EmptyWorkDir();
  auto pieces = fuzzing::Pieces({reinterpret_cast<const char*>(data), size});
  const char* names[] = {"QUILLET.INI",    "SYS/CONFIG.PRO",   "SYS/TEMPLATE.PB",
                         "DATA/USERS.BBS", "DATA/USERSPB.BBS", "DATA/QUILLET.RUN"};
  for (size_t i = 0; i < pieces.size() && i < std::size(names); ++i) {
    fuzzing::PutFile(names[i], pieces[i]);
  }
  std::filesystem::create_directories(fuzzing::WorkDir() + "/DATA");
  // A seventh piece, when there is one, gives the arguments, one a line.
  std::vector<std::string> args{"V"};
  if (pieces.size() > 6) {
    args.clear();
    std::string_view rest = pieces[6];
    while (!rest.empty() && args.size() < 4) {
      size_t end = rest.find('\n');
      args.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  fuzzing::FuzzEnv env;
  ScreenConsole con(80, 50);
  int code = RunQuillet(env, con, args);
  // A run whose every argument is a pass and that ends with 0 has finished
  // them all, so no marker of an unfinished pass is left. (Any other
  // argument ends the run at once with the usage text and 0.)
  bool allPasses = !args.empty();
  for (const std::string& a : args) allPasses = allPasses && !a.empty() && (a[0] | 0x20) == 'v';
  if (code == 0 && allPasses && std::filesystem::exists(fuzzing::WorkDir() + "/DATA/QUILLET.RUN")) {
    std::abort();
  }
  return 0;
}
