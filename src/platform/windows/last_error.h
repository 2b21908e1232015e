// The errno of the C library that the platform interface reports, made of the last Windows
// error, for the Windows platform files.
#pragma once

namespace roriza::windows {

// Sets errno from GetLastError(): ENOENT, EEXIST, ENOTDIR, ENOSPC, EACCES, else EIO.
void set_errno_from_last_error();

}  // namespace roriza::windows
