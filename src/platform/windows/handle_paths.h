// The handles of the Windows platform files and the paths they were opened by: a handle of the
// interface is a C runtime descriptor over a HANDLE, and each one opened here is noted with its
// full path, by which the names in a folder held open are reached.
#pragma once

#include <windows.h>

#include <string>

namespace roriza::windows {

// The HANDLE behind a C runtime descriptor, INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);
// Notes and forgets the full path a descriptor was opened by.
void remember_path(int fd, const std::wstring& path);
void forget_path(int fd);
// The full path (with the long-path prefix) of the open folder `fd`, followed by a separator;
// empty when it cannot be told.
std::wstring folder_prefix(int fd);
// The full path of `name` in the open folder `folder_fd` ("." is the folder itself); empty when
// the folder's path cannot be told.
std::wstring name_path(int folder_fd, const char* name);

}  // namespace roriza::windows
