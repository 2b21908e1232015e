// Removal of the packer's half-made output when the run is ended by a signal (Ctrl-C, a hang-up,
// a kill): the one path registered is unlinked from the signal handler, and the signal then
// ends the process as it would have. One path at a time, since one output is made at a time.
#pragma once

namespace roriza {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove `path` before the process ends.
void remove_on_signal(const char* path);
// Nothing is removed any more (the file was renamed into place, or removed already).
void forget_on_signal();

}  // namespace roriza
