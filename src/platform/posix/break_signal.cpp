#include "platform/break_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace roriza {

namespace {

volatile std::sig_atomic_t break_flag = 0;
int wakeup_pipe[2] = {-1, -1};

extern "C" void on_break_signal(int) {
  int saved = errno;
  break_flag = 1;
  // Wakes a wait that began just before the signal arrived; write() is async-signal-safe.
  if (wakeup_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(wakeup_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

}  // namespace

void install_break_handler() {
  if (wakeup_pipe[0] < 0 && ::pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wakeup_pipe[0] = wakeup_pipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns and the flag is seen
  for (int sig : BREAK_SIGNALS) sigaction(sig, &action, nullptr);
}

bool break_pending() {
  return break_flag != 0;
}

int break_wakeup_fd() {
  return wakeup_pipe[0];
}

void ignore_break_signals() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  for (int sig : BREAK_SIGNALS) sigaction(sig, &action, nullptr);
}

}  // namespace roriza
