#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/user_break.h"
#include "run/quillet.h"

int main(int argc, char** argv) {
  quillet::InstallBreakHandlers();
  auto env = quillet::NewSystemEnv(argc > 0 ? argv[0] : "");
  auto con = quillet::NewSystemConsole();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int code = quillet::RunQuillet(*env, *con, args);
  con->Finish();
  return code & 0xFF;
}
