// The system handles behind the handles of the interface on Windows: each is a C runtime
// descriptor over a HANDLE.
#pragma once

#include <windows.h>

namespace roriza::windows {

// The HANDLE behind a C runtime descriptor, INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);

}  // namespace roriza::windows
