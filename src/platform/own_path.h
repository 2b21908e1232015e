// The program's own path: the full path of the running executable, which is where the archive
// is read from. Falls back on the name the program was started by, then on "RORIZA.EXE".
#pragma once

#include <string>

namespace roriza {

std::string find_program_path(const char* argv0);

}  // namespace roriza
