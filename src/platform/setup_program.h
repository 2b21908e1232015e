// Running an archive's setup program: the program file started directly (never through a
// shell) in the folder the files went into, with the module's standard input, output and error
// and the current environment, and waited for. A break ends the wait as for the display program.
#pragma once

#include <string>
#include <vector>

namespace roriza {

struct SetupOutcome {
  bool started = false;  // false: the program could not be started (nothing ran)
  bool broken = false;   // a break ended the wait; the program was ended and reaped
  // Its exit status; 128 + the signal's number when a signal ended it, as a shell reports it.
  int exit_code = 0;
};

// Runs `program` (a host path, absolute or relative to `folder`) with `arguments` (argv[1] on)
// from `folder`, signals set to their defaults in it, and waits for it to end.
SetupOutcome run_setup_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& folder);

}  // namespace roriza
