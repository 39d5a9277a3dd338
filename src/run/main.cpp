#include "platform/console.h"
#include "platform/env.h"
#include "platform/program_arguments.h"
#include "platform/standard_handles.h"
#include "platform/user_break.h"
#include "run/quillet.h"

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard output would otherwise be
  // the next file opened, and the console's text would land in it.
  if (quillet::Code code = quillet::KeepStandardHandles()) return code;
  quillet::InstallBreakHandlers();
  // The program itself may take a board account's rights; tests that run
  // it within their own process keep theirs.
  quillet::ProgramArguments started = quillet::ReadProgramArguments(argc, argv);
  auto env = quillet::NewSystemEnv(started.program, "", quillet::RightsChange::kMayTake);
  auto con = quillet::NewSystemConsole();
  int code = quillet::RunQuillet(*env, *con, started.words);
  con->Finish();
  return code & 0xFF;
}
