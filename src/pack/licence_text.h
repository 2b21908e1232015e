// The release and the licence that roriza-pack names for --version, and that the Debian
// package's copyright file states in full.
#pragma once

namespace roriza {

inline constexpr const char* RORIZA_RELEASE = "2.42c";

// Printed after the line "roriza-pack RELEASE".
inline constexpr const char* LICENCE_LINES =
    "Copyright (c) 2026 The RORIZA developers.\n"
    "Free software under the MIT licence (the file LICENSE): use, copy, change and pass it on.\n"
    "There is NO WARRANTY.\n";

}  // namespace roriza
