#include "log/trace.h"

#include <string>

#include "log/log.h"

namespace quillet {

void Trace(LogChannel& log, std::string_view declaration) {
  // A trace line never reaches the console nor LastMsg, so when the file
  // does not want it there is nothing to build.
  if (!LogWants(log, kLogTrace)) return;
  std::string line = "QUILLET - \"";
  line += declaration;
  line += '"';
  LogWrite(log, line, kLogTrace);
}

}  // namespace quillet
