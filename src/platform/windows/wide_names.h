// Names between the program and the Windows wide-character calls: stored bytes that are valid
// UTF-8 become those characters, other bytes are read as code page 437, the DOS code page; names
// read back from Windows come as UTF-8. Paths are made full and given the "\\?\" prefix, so
// that they work past 260 characters and reach the name exactly as written.
#pragma once

#include <windows.h>

#include <string>

namespace roriza::windows {

std::wstring wide_name(const char* name);
std::string utf8_name(const wchar_t* name);
// The full path of `path` with the long-path prefix (UNC paths get "\\?\UNC\").
std::wstring long_path(const std::wstring& path);
// The handle behind a C runtime descriptor, INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);
// Notes and forgets the full path a descriptor was opened by.
void remember_path(int fd, const std::wstring& path);
void forget_path(int fd);
// The full path (with the long-path prefix) of the open folder `fd`, or of the current folder
// for AT_FDCWD, followed by a separator; empty when it cannot be told.
std::wstring folder_prefix(int fd);
// Sets errno from the last Windows error.
void set_errno_from_last_error();

}  // namespace roriza::windows
