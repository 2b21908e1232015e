// Opening a path, or a name in an open folder, as a descriptor of the platform interface, for
// the Windows platform files: the C runtime's open flags, and two of POSIX that it lacks. A
// descriptor opened here is binary.
#pragma once

#include <fcntl.h>
#include <windows.h>

#include <string>

namespace roriza::windows {

// A name that is a reparse point (a junction or a symbolic link) is refused with ELOOP, never
// gone through; O_EXCL refuses one too.
inline constexpr int OPEN_NO_FOLLOW = 0x100000;
// A folder, held without delete sharing so that neither it nor a folder above it can be renamed
// or removed while it is held; anything else is refused with ENOTDIR.
inline constexpr int OPEN_FOLDER = 0x200000;
// Every open folder and file of the run is opened with these: kept from the programs it starts.
inline constexpr int OPEN_PRIVATE = _O_NOINHERIT | _O_BINARY;

// Opens the full path `path` with O_RDONLY, O_WRONLY or O_RDWR and O_CREAT, O_EXCL, O_TRUNC,
// _O_NOINHERIT and the two above; -1 with errno set on failure.
int open_descriptor(const std::wstring& path, int flags);
// Opens `name` (stored bytes, "." for the folder itself) in the open folder `folder` with the
// same flags, through the folder's handle (relative_files.h); -1 with errno set on failure.
int open_descriptor_in(HANDLE folder, const char* name, int flags);

}  // namespace roriza::windows
