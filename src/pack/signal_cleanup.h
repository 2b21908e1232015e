// Removal of the packer's half-made output when the run is ended by a signal (Ctrl-C, a hang-up,
// a kill): the one path registered is unlinked from the signal handler, and the signal then
// ends the process as it would have. One path at a time, since one output is made at a time.
#pragma once

#include <signal.h>

namespace roriza {

// Holds the signals back while it lives: a file made and registered in its scope can never be
// left behind by a signal that comes in between. A signal held back arrives at its end.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove `path` before the process ends, and
// a file-size limit makes writes fail rather than raising SIGXFSZ.
void remove_on_signal(const char* path);
// Nothing is removed any more (the file was renamed into place, or removed already).
void forget_on_signal();

}  // namespace roriza
