// The break on Windows, for the waits of the Windows platform files: an event that is set when
// Ctrl-C, Ctrl-Break or the closing of the console arrives.
#pragma once

#include <windows.h>

namespace roriza::windows {

// Null before the break handler is installed.
HANDLE break_event();

}  // namespace roriza::windows
