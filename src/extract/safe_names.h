// The refusal of stored names that would lead out of the target directory. A stored name comes
// from the archive, which is outside input: it may be absolute, carry a drive prefix or climb
// with "..". Such a name is never written; '\' and '/' both count as separators.
#pragma once

namespace roriza {

// True when `stored_name`, put behind the target directory, names a place inside it: it does
// not start with a separator, carries no drive prefix, has no ".." component and no component
// that the system gives a meaning of its own (a device name, say, on Windows). (A name that
// is empty or only "." names the target directory itself, which no file open can replace.)
bool stored_name_is_safe(const char* stored_name);

}  // namespace roriza
