/*
 * Walks a stored name component by component and refuses it at the first bad one.
 */
#include "extract/safe_names.h"

#include <cstring>

#include "platform/dos_path.h"

namespace roriza {

bool stored_name_is_safe(const char* stored_name) {
  if (is_path_separator(stored_name[0])) return false;
  if (stored_name[0] != '\0' && stored_name[1] == ':') return false;  // a drive prefix
  const char* at = stored_name;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !is_path_separator(*end)) ++end;
    // Exactly two dots are refused: in "a/../b" the middle component has length 2, while "..." has
    // 3 and passes here.
    if (end - at == 2 && at[0] == '.' && at[1] == '.') return false;
    if (component_has_special_meaning(at, static_cast<size_t>(end - at))) return false;
    at = *end == '\0' ? end : end + 1;
  }
  return true;
}

}  // namespace roriza
