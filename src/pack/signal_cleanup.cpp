#include "pack/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace roriza {

namespace {

// A signal handler sees only what lies in static storage; the flag says whether the path is
// whole, so that a signal during an update removes nothing rather than a wrong name.
char pending_path[PATH_MAX];
volatile sig_atomic_t path_ready = 0;

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_and_end(int sig) {
  if (path_ready) ::unlink(pending_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

CleanupSignalsHeld::CleanupSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : CLEANUP_SIGNALS) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void remove_on_signal(const char* path) {
  path_ready = 0;
  if (std::strlen(path) >= sizeof pending_path) return;
  std::strcpy(pending_path, path);
  path_ready = 1;
  // A write beyond the file-size limit then fails (EFBIG) and takes the error path, which
  // removes the file, instead of SIGXFSZ ending the process with the file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  for (int sig : CLEANUP_SIGNALS) {
    struct sigaction action = {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

void forget_on_signal() {
  path_ready = 0;
}

}  // namespace roriza
