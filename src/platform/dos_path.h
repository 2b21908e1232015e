// DOS names on the host's file system. The program builds every name with '\' as separator; a
// '/' counts as one too. On POSIX a drive prefix ("C:") names the one file system there and is
// dropped, so "C:\GAMES" is /GAMES and "C:GAMES" is GAMES under the current directory; on Windows
// the drive keeps its meaning. Names are matched without regard to case: where a component does
// not exist as written, an existing one whose name differs only in case is the one meant; new
// names are made as written.
#pragma once

#include <cstddef>
#include <string>

namespace roriza {

// Both '\\' and '/' separate the components of a DOS-style name.
inline bool is_path_separator(char c) {
  return c == '\\' || c == '/';
}

// Turns every '/' of a name into '\\', the separator the program builds names with.
inline void to_backslashes(char* text) {
  for (; *text != '\0'; ++text)
    if (*text == '/') *text = '\\';
}

// Where the components of a DOS name begin (behind a drive prefix and a leading separator),
// and the host's name of the folder they begin in: on POSIX the drive is dropped ("/" when a
// separator leads, else "."); on Windows it is kept ("C:\\", "C:" for the current folder of
// drive C, "\\" for the root of the current drive, "."). `absolute` tells a name that does not
// begin in the current folder.
std::string components_root(const std::string& dos_name, size_t& components_at, bool& absolute);
// True when the name component [name, name + length) of a stored name has a meaning of its own
// on this system beyond naming a file, so that writing it would not make a file of that name in
// its folder: none on POSIX; on Windows a device name, a name ending in a dot or a space, an
// alternate data stream (platform/reserved_names.h).
bool component_has_special_meaning(const char* name, size_t length);
// The host path of a DOS-style name, each existing component resolved as described above.
std::string host_path(const std::string& dos_name);
// True when a file or directory of that name exists (case-insensitively, as above).
bool file_exists(const std::string& dos_name);
// True when the name exists and is a directory.
bool is_directory(const std::string& dos_name);

}  // namespace roriza
