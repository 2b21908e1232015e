#include "platform/break_signal.h"

#include <csignal>

namespace roriza {

namespace {

volatile std::sig_atomic_t break_flag = 0;

extern "C" void on_break_signal(int) {
  break_flag = 1;
}

constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void install_break_handler() {
  struct sigaction action = {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns and the flag is seen
  for (int sig : BREAK_SIGNALS) sigaction(sig, &action, nullptr);
}

bool break_pending() {
  return break_flag != 0;
}

void ignore_break_signals() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  for (int sig : BREAK_SIGNALS) sigaction(sig, &action, nullptr);
}

}  // namespace roriza
