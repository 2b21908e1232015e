#include "platform/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace roriza {

namespace {
int saved_stdout = -1;
}

bool console_input_is_raw() {
  struct termios mode;
  if (!isatty(0) || tcgetattr(0, &mode) != 0) return false;
  return (mode.c_lflag & ICANON) == 0;
}

int read_console_byte() {
  unsigned char c;
  ssize_t got = ::read(0, &c, 1);
  if (got == 1) return c;
  if (got < 0 && errno == EINTR) return INPUT_INTERRUPTED;
  return INPUT_END;
}

void wait_seconds(unsigned seconds) {
  struct timespec left = {static_cast<time_t>(seconds), 0};
  nanosleep(&left, &left);  // a signal ends the wait early; the caller polls the break
}

void suppress_standard_output() {
  std::fflush(stdout);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  if (saved_stdout < 0) saved_stdout = ::dup(1);
  ::dup2(null_fd, 1);
  ::close(null_fd);
}

void restore_standard_output() {
  if (saved_stdout < 0) return;
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  saved_stdout = -1;
}

}  // namespace roriza
