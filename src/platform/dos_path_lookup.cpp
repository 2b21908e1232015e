// What a DOS name names on this system, the same on every system once host_path has found the
// host's name for it.
#include <sys/stat.h>

#include "platform/dos_path.h"

namespace roriza {

bool file_exists(const std::string& dos_name) {
  struct stat info;
  return ::stat(host_path(dos_name).c_str(), &info) == 0;
}

bool is_directory(const std::string& dos_name) {
  struct stat info;
  return ::stat(host_path(dos_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace roriza
