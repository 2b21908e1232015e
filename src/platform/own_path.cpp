/*
 * Takes the running program's path from the kernel's link, else the non-empty name it was started
 * by, else a fixed name.
 */
#include "platform/own_path.h"

#include <unistd.h>

#include <climits>

namespace roriza {

std::string find_program_path(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  if (argv0 != nullptr && argv0[0] != '\0') return argv0;
  return "RORIZA.EXE";
}

}  // namespace roriza
