#include "extract/safe_names.h"

#include <cstring>

namespace roriza {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

bool stored_name_is_safe(const char* stored_name) {
  if (stored_name[0] == '\0' || is_separator(stored_name[0])) return false;
  if (stored_name[1] == ':') return false;  // a drive: its root or its current directory
  bool names_something = false;
  const char* at = stored_name;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !is_separator(*end)) ++end;
    size_t length = static_cast<size_t>(end - at);
    if (length == 2 && at[0] == '.' && at[1] == '.') return false;
    if (length > 0 && !(length == 1 && at[0] == '.')) names_something = true;
    at = *end == '\0' ? end : end + 1;
  }
  return names_something;
}

}  // namespace roriza
