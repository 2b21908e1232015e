#include "platform/own_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace roriza {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The first folder of the search path holding an executable `name`, joined with it; empty when
// there is none.
std::string search_folders(const char* name, const char* search_path) {
  const char* folder = search_path;
  for (;;) {
    const char* end = std::strchr(folder, ':');
    size_t length = end != nullptr ? static_cast<size_t>(end - folder) : std::strlen(folder);
    std::string candidate =
        length == 0 ? std::string(name) : std::string(folder, length) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (end == nullptr) return std::string();
    folder = end + 1;
  }
}

}  // namespace

std::string program_path_from_name(const char* argv0, const char* search_path) {
  if (argv0 == nullptr || argv0[0] == '\0') return "RORIZA.EXE";
  std::string candidate = argv0;
  if (std::strchr(argv0, '/') == nullptr) {
    std::string found =
        search_folders(argv0, search_path != nullptr ? search_path : "/bin:/usr/bin");
    if (!found.empty()) candidate = found;
  }
  char resolved[PATH_MAX];
  if (::realpath(candidate.c_str(), resolved) != nullptr) return resolved;
  return argv0;
}

std::string find_program_path(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  return program_path_from_name(argv0, std::getenv("PATH"));
}

}  // namespace roriza
