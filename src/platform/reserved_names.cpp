#include "platform/reserved_names.h"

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
  if (base < 4 || !(equal_upper(name, 3, "COM") || equal_upper(name, 3, "LPT"))) return false;
  // The port's number: a digit 1 to 9, or one of the superscript digits, which the system takes
  // as digits there too: as UTF-8 (C2 B9, C2 B2, C2 B3), or the code page 437 letter (FD).
  const unsigned char* digit = reinterpret_cast<const unsigned char*>(name) + 3;
  if (base == 4) return (digit[0] >= '1' && digit[0] <= '9') || digit[0] == 0xFD;
  return base == 5 && digit[0] == 0xC2 &&
         (digit[1] == 0xB9 || digit[1] == 0xB2 || digit[1] == 0xB3);
}

}  // namespace roriza::windows
