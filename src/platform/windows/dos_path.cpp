// DOS names on Windows: the names are the system's own. A drive and a leading separator keep
// their meaning, '/' becomes '\', and the file system matches names without regard to case.
#include "platform/dos_path.h"

#include <windows.h>

#include "platform/reserved_names.h"
#include "platform/windows/wide_names.h"

namespace roriza {

std::string host_path(const std::string& dos_name) {
  std::string result = dos_name;
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

std::string components_root(const std::string& dos_name, size_t& components_at, bool& absolute) {
  size_t at = 0;
  std::string root;
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'))) {
    at = 2;
    root = dos_name.substr(0, 2);
  }
  bool rooted = at < dos_name.size() && is_path_separator(dos_name[at]);
  components_at = rooted ? at + 1 : at;
  absolute = rooted || !root.empty();
  if (rooted) return root + "\\";
  return root.empty() ? "." : root;
}

bool component_has_special_meaning(const char* name, size_t length) {
  return windows::is_reserved_windows_name(name, length);
}

}  // namespace roriza
