// The banner and the fatal-error path. fatal_error prints the banner and the "Processing
// archive" line when they have not been shown yet, then a line feed, the message and a line
// feed, and ends the process with exit code 1 through the normal exit path.
#pragma once

#include <string>

namespace roriza {

// Who the program is, for the banner and the fatal-error path; set at start-up.
struct ProgramIdentity {
  std::string program_path;  // the full path of the program's own executable
  std::string program_name;  // the tail of program_path behind its last backslash
  bool banner_printed = false;
};

ProgramIdentity& program_identity();

// The banner line with program_name, the notice, an empty line.
void print_banner(const std::string& program_name);

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace roriza
