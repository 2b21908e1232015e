// The command line: commands and switches (written alike, -x -l), the password behind g, the
// target directory and up to 64 file specifications, typed or taken from a comment's first line
// when it begins with "))". A bad switch prints the banner and the usage and ends with code 1.
#pragma once

#include <cstddef>
#include <string>

#include "services/run_options.h"

namespace roriza {

void parse_argument(RunOptions& options, const std::string& argument);
void parse_switch_argument(RunOptions& options, const std::string& argument);
// Parses the built-in command line of a comment; returns the offset where the comment to show
// begins (0 when the comment has none).
size_t parse_builtin_command_line(RunOptions& options, const char* comment);
void print_usage();

}  // namespace roriza
