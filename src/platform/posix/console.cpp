#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/break_signal.h"

namespace roriza {

const char* const NULL_DEVICE = "/dev/null";

namespace {

int saved_stdout = -1;

// The null device, where it is one; -1 where it is missing or something else stands in its place
// (a plain file there would be read as the input, or written over by the output).
int open_null_device(int flags) {
  int fd = ::open(NULL_DEVICE, flags);
  struct stat info;
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the null device lands on this one. Without a
    // null device (a bare root) it is the read end of a pipe whose write end is closed: read, it
    // is an ended input; written, it takes nothing.
    int opened = open_null_device(fd == 0 ? O_RDONLY : O_WRONLY);
    int ends[2];
    if (opened < 0 && ::pipe(ends) == 0) {
      ::close(ends[1]);
      opened = ends[0];
    }
    if (opened < 0) return;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool console_input_is_raw() {
  struct termios mode;
  if (!isatty(0) || tcgetattr(0, &mode) != 0) return false;
  return (mode.c_lflag & ICANON) == 0;
}

int read_console_byte() {
  // Waits for input or a break, so a break that arrives just before the wait still ends it.
  struct pollfd waits[2] = {{0, POLLIN, 0}, {break_wakeup_fd(), POLLIN, 0}};
  if (break_pending()) return INPUT_INTERRUPTED;
  int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
  if (break_pending() || (ready < 0 && errno == EINTR)) return INPUT_INTERRUPTED;
  unsigned char c;
  ssize_t got = ::read(0, &c, 1);
  if (got == 1) return c;
  if (got < 0 && errno == EINTR) return INPUT_INTERRUPTED;
  return INPUT_END;
}

void wait_seconds(unsigned seconds) {
  // A break ends the wait early; the caller polls it.
  if (break_pending()) return;
  struct pollfd wait = {break_wakeup_fd(), POLLIN, 0};
  ::poll(&wait, wait.fd >= 0 ? 1 : 0, static_cast<int>(seconds * 1000));
}

bool suppress_standard_output() {
  std::fflush(stdout);
  int null_fd = open_null_device(O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  // The saved descriptor is not handed on to the display program.
  if (saved_stdout < 0) saved_stdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  ::dup2(null_fd, 1);
  ::close(null_fd);
  return true;
}

void restore_standard_output() {
  if (saved_stdout < 0) return;
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  saved_stdout = -1;
}

bool console_takes_utf8() {
  static int utf8 = -1;
  if (utf8 < 0) {
    const char* locale = std::getenv("LC_ALL");
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LC_CTYPE");
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
    const char* codeset = locale != nullptr ? std::strchr(locale, '.') : nullptr;
    // The character set's name, in any case, with or without its hyphen: UTF-8, utf8.
    char seen[8] = {};
    size_t n = 0;
    for (const char* c = codeset != nullptr ? codeset + 1 : ""; *c != '\0' && *c != '@'; ++c)
      if (*c != '-' && n < sizeof seen - 1) seen[n++] = static_cast<char>(*c | 0x20);
    utf8 = std::strcmp(seen, "utf8") == 0;
  }
  return utf8 != 0;
}

bool standard_output_is_console() {
  return ::isatty(1) != 0;
}

}  // namespace roriza
