// The wait for a started child of the POSIX platform files (the display program and the setup
// program): it ends with the child, or with a break, which ends the child first.
#pragma once

namespace roriza {

// Waits for the started child `pid` to end, or for a break, which ends it as run_child_program
// says (child_program.h). True with its wait status when it ended by itself; false when a break
// ended it.
bool wait_for_child(int pid, int& wait_status);

}  // namespace roriza
