// The refusal of stored names that would lead out of the target directory. A stored name comes
// from the archive, which is outside input: it may be absolute, carry a drive prefix or climb
// with "..". Such a name is never written; '\' and '/' both count as separators.
#pragma once

namespace roriza {

// True when `stored_name`, put behind the target directory, names a place inside it: not
// empty, not starting with a separator, no drive prefix, no ".." component, and not only
// "." components (which would name the target directory itself).
bool stored_name_is_safe(const char* stored_name);

}  // namespace roriza
