// The check of a built-in command line before it goes into an archive comment: the line must be
// read by the self-extractor exactly as written, without a switch it refuses or ignores, so that
// an installer never stops at its first start with a usage text.
#pragma once

#include <string>

namespace roriza {

// True when `line` (the text behind "))", up to the end of the first comment line) is read
// whole by the self-extractor's parser and every switch in it takes effect; otherwise false with
// `error` saying why.
bool check_builtin_command_line(const std::string& line, std::string& error);

}  // namespace roriza
