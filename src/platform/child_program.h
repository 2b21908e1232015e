// Running the display program: a program file started directly (never through a shell) with
// its arguments and the current environment, waited for; every failure is silent. Names are
// looked up as the program's other file names are, without a search of PATH.
#pragma once

#include <string>
#include <vector>

namespace roriza {

// Whether the file at `host_path` may be run: on POSIX a file this user may execute, on Windows
// a regular file.
bool can_run_program(const std::string& host_path);
// Runs `host_path` with `arguments` (argv[1] on) and waits for it to end. Returns false when it
// could not be started; its exit code is not looked at. A break ends the wait at once: the
// program is sent SIGTERM (SIGKILL if it has not ended two seconds later) and reaped, and the
// caller polls the break.
bool run_child_program(const std::string& host_path, const std::vector<std::string>& arguments);

}  // namespace roriza
