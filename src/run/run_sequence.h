// The run sequence: start-up, one archive run from opening the program's own executable to the
// summary, and the exit code. Every ending other than a complete run or the help text leaves
// through fatal_error or the process exit with code 1.
#pragma once

namespace roriza {

int program_entry(int argc, char** argv);

}  // namespace roriza
