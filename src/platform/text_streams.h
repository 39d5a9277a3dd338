#ifndef QUILLET_PLATFORM_TEXT_STREAMS_H_
#define QUILLET_PLATFORM_TEXT_STREAMS_H_

// The standard output and error of a tool that writes its text as UTF-8
// through std::cout and std::cerr. A POSIX terminal, file or pipe takes
// those bytes as they are. On Windows a console would show each byte as a
// character of its code page, and a file read with `type` is read in the
// console's code page, so there the streams write as the system's own
// commands do.

namespace quillet {

// Called first thing in main, before anything is written (and after
// std::ios::sync_with_stdio, which gives the streams buffers of its own). On Windows a
// console gets the text as its characters (a byte that forms no UTF-8 shows
// as its code page 437 character); a file or a pipe gets it in the
// console's output code page (the OEM code page when there is no console),
// a character that code page lacks as '?', every "\n" as "\r\n". Elsewhere
// nothing changes.
void UseSystemTextStreams();

// Whether the standard error is where a person may be watching: a terminal,
// on Windows a console.
bool StandardErrorIsTerminal();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_TEXT_STREAMS_H_
