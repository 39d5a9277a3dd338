#include "platform/end.h"

#include <new>
#include <stdexcept>

namespace quillet {

void EndRun(uint16_t code) {
  throw RunEnd{code};
}

namespace {

// A range fault of the program's own code ends the run as a range check did.
constexpr Code kRangeCheckError = 201;

// Runs one step of the run and turns every way out of it into an exit code.
// Returns true when the step ended by itself.
bool RunStep(const std::function<void()>& step, uint16_t& code) {
  try {
    step();
    return true;
  } catch (const RunEnd& e) {
    code = e.code;
  } catch (const std::bad_alloc&) {
    code = kHeapOverflow;
  } catch (const std::length_error&) {
    code = kHeapOverflow;
  } catch (const std::out_of_range&) {
    code = kRangeCheckError;
  }
  return false;
}

}  // namespace

uint16_t RunToEnd(EndPath& end, const std::function<void()>& body) {
  end.code = 0;
  RunStep(body, end.code);
  while (end.slot) {
    ExitHandler handler = std::move(end.slot);
    end.slot = nullptr;
    RunStep(handler, end.code);
  }
  return end.code;
}

}  // namespace quillet
