// The release and the licence that both programs name for --version (the Debian package's
// copyright file states the licence in full): one text, so that they never differ.
#pragma once

namespace roriza {

inline constexpr const char* RORIZA_RELEASE = "2.42c";

// Printed after the line "PROGRAM RELEASE".
inline constexpr const char* LICENCE_LINES =
    "Copyright (c) 2026 The RORIZA developers.\n"
    "Free software under the MIT licence (the file LICENSE): use, copy, change and pass it on.\n"
    "There is NO WARRANTY.\n";

}  // namespace roriza
