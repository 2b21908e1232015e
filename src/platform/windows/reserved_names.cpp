#include "platform/windows/reserved_names.h"

#include <initializer_list>

namespace roriza::windows {

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_upper(const char* name, size_t length, const char* device) {
  size_t i = 0;
  for (; i < length && device[i] != '\0'; ++i)
    if (upper(name[i]) != device[i]) return false;
  return i == length && device[i] == '\0';
}

}  // namespace

bool is_reserved_windows_name(const char* name, size_t length) {
  if (length == 0) return false;
  if (name[length - 1] == '.' || name[length - 1] == ' ') {
    // "." and ".." are the folder names every path resolution knows.
    bool dots = length <= 2 && name[0] == '.' && name[length - 1] == '.';
    if (!dots) return true;
  }
  for (size_t i = 0; i < length; ++i)
    if (name[i] == ':') return true;
  // The device name is the part before the first dot, without the spaces behind it.
  size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (equal_upper(name, base, device)) return true;
  if (base == 4 && name[3] >= '1' && name[3] <= '9' &&
      (equal_upper(name, 3, "COM") || equal_upper(name, 3, "LPT")))
    return true;
  return false;
}

}  // namespace roriza::windows
