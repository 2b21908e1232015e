// Names between the program and the Windows wide-character calls: stored bytes that are valid
// UTF-8 become those characters, other bytes are read as code page 437, the DOS code page; names
// read back from Windows come as UTF-8. Paths are made full and given the "\\?\" prefix, so
// that they work past 260 characters and reach the name exactly as written.
#pragma once

#include <string>

namespace roriza::windows {

std::wstring wide_name(const char* name);
std::string utf8_name(const wchar_t* name);
// The full path of `path` with the long-path prefix (UNC paths get "\\?\UNC\").
std::wstring long_path(const std::wstring& path);
// A path the program gives: a device name (NUL, CON, "\\.\...") as it stands, anything else
// made long.
std::wstring program_path(const std::string& path);

}  // namespace roriza::windows
