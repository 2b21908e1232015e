// DOS names on Windows: the names are the system's own. A drive and a leading separator keep
// their meaning, '/' becomes '\', and the file system matches names without regard to case.
#include "platform/dos_path.h"

#include <windows.h>

#include "platform/windows/special_names.h"
#include "platform/windows/wide_names.h"

namespace roriza {

std::string host_path(const std::string& dos_name) {
  std::string result = dos_name;
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

bool component_has_special_meaning(const char* name, size_t length) {
  return windows::is_special_windows_name(name, length);
}

bool file_exists(const std::string& dos_name) {
  struct stat info;
  return ::stat(host_path(dos_name).c_str(), &info) == 0;
}

bool is_directory(const std::string& dos_name) {
  struct stat info;
  return ::stat(host_path(dos_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace roriza
