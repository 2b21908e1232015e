// The console on Windows: the standard handles of the C runtime's descriptors 0 to 2, answers
// read from the console or from a pipe one byte at a time, and NUL as the null device.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/break_signal.h"
#include "platform/file_handle.h"
#include "platform/windows/break_event.h"
#include "platform/windows/console_code_page.h"
#include "platform/windows/open_descriptor.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/wide_names.h"

namespace roriza {

const char* const NULL_DEVICE = "NUL";

namespace {

int saved_stdout = -1;

int open_null_device(int flags) {
  int fd = windows::open_descriptor(windows::program_path(NULL_DEVICE), flags);
  if (fd >= 0 && GetFileType(windows::handle_of(fd)) != FILE_TYPE_CHAR) {
    close_handle(fd);
    return -1;
  }
  return fd;
}

bool is_console(int fd) {
  DWORD mode;
  return GetConsoleMode(windows::handle_of(fd), &mode) != 0;
}

}  // namespace

void open_missing_standard_descriptors() {
  // Descriptors and streams of the C runtime are binary: lines end in a line feed alone, as the
  // console shows them.
  for (int fd = 0; fd <= 2; ++fd) {
    HANDLE handle = windows::handle_of(fd);
    if (handle != INVALID_HANDLE_VALUE && handle != reinterpret_cast<HANDLE>(-2)) {
      _setmode(fd, _O_BINARY);
      continue;
    }
    int opened = open_null_device(fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      close_handle(opened);
    }
    _setmode(fd, _O_BINARY);
  }
  if (is_console(1) || is_console(2)) windows::print_utf8_on_console();
  // A console shows a letter of several bytes only when they reach it in one write: the output
  // is buffered and written where the run flushes it (at each step shown, each question, each
  // program started, the end), never a byte at a time.
  if (is_console(1)) std::setvbuf(stdout, nullptr, _IOFBF, 16384);
}

bool console_input_is_raw() {
  DWORD mode;
  return GetConsoleMode(windows::handle_of(0), &mode) != 0 && (mode & ENABLE_LINE_INPUT) == 0;
}

int read_console_byte() {
  // A break cancels the read (the handler cancels the main thread's blocking call).
  HANDLE input = windows::handle_of(0);
  bool console = is_console(0);
  for (;;) {
    if (break_pending()) return INPUT_INTERRUPTED;
    unsigned char c;
    DWORD got = 0;
    BOOL ok = ReadFile(input, &c, 1, &got, nullptr);
    if (break_pending()) return INPUT_INTERRUPTED;
    if (!ok || got == 0) return INPUT_END;
    // The console ends a line with a carriage return before the line feed.
    if (console && c == '\r') continue;
    return c;
  }
}

void wait_seconds(unsigned seconds) {
  if (break_pending()) return;
  HANDLE event = windows::break_event();
  if (event != nullptr)
    WaitForSingleObject(event, seconds * 1000);
  else
    Sleep(seconds * 1000);
}

bool suppress_standard_output() {
  std::fflush(stdout);
  int null_fd = open_null_device(O_WRONLY | windows::OPEN_PRIVATE);
  if (null_fd < 0) return false;
  if (saved_stdout < 0) saved_stdout = _dup(1);
  _dup2(null_fd, 1);
  close_handle(null_fd);
  return true;
}

void restore_standard_output() {
  if (saved_stdout < 0) return;
  std::fflush(stdout);
  _dup2(saved_stdout, 1);
  close_handle(saved_stdout);
  saved_stdout = -1;
}

bool console_takes_utf8() {
  // A console takes UTF-8: its output code page was set so at the start. What a pipe or a file
  // takes is not told on Windows (the locale variables of POSIX mean nothing to its programs),
  // so there the bytes that are not ASCII are shown as '?'.
  static const bool utf8 = is_console(1);
  return utf8;
}

bool standard_output_is_console() {
  return is_console(1);
}

}  // namespace roriza
