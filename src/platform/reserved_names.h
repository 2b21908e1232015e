// Names that Windows gives a meaning of their own: device names (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, and COM and LPT with a superscript 1, 2 or 3, in any case, with any
// extension), names that end in a dot or a space
// (which the system drops, so that the file made would be another's), and names with a colon
// (the start of an alternate data stream of the file named before it). Plain text, in both
// builds: the Windows module refuses them, and the packer refuses them in what it packs for it.
#pragma once

#include <cstddef>

namespace roriza::windows {

// True when the name component [name, name + length) is one of those.
bool is_reserved_windows_name(const char* name, size_t length);

}  // namespace roriza::windows
