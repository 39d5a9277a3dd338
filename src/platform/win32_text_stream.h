#ifndef QUILLET_PLATFORM_WIN32_TEXT_STREAM_H_
#define QUILLET_PLATFORM_WIN32_TEXT_STREAM_H_

// The stream buffer behind UseSystemTextStreams on Windows (text_streams.h),
// on any handle, so that it can be tried on a file or a console of one's own.

#include <memory>
#include <streambuf>

namespace quillet {

// UTF-8 text written to `handle`: to a console (a handle GetConsoleMode
// accepts) as UTF-16 by WriteConsoleW; to anything else in `codePage`,
// with "\r\n" for "\n". Bytes that form no UTF-8 are taken as code page
// 437 text; a UTF-8 sequence cut by the end of the buffer waits for its
// rest. A failed write makes the stream fail.
std::unique_ptr<std::streambuf> NewWin32TextStream(void* handle, unsigned codePage);

// The code page of text to a file or a pipe: the console's output code
// page, or the OEM code page when this process has no console.
unsigned Win32TextCodePage();

}  // namespace quillet

#endif  // QUILLET_PLATFORM_WIN32_TEXT_STREAM_H_
