// What a look at a file finds, in one record on every system, and the looks that fill it. Files
// and folders are reached by an opaque `int` handle that the platform hands out and takes back
// (file_handle.h): a file descriptor on POSIX, a C runtime descriptor over the file's HANDLE on
// Windows; -1 is no handle. Failures set errno to the code of the C library (ENOENT, ...).
#pragma once

#include <cstdint>
#include <string>

namespace roriza {

// Permission bits as the platform keeps them: rwx for user, group and others (0777) and on
// POSIX set-user-ID, set-group-ID and sticky (07000). On Windows the write bits stand for a file
// that is not read-only; the bits above 0777 there carry hidden, system and archive.
using Permissions = uint32_t;
inline constexpr Permissions WRITE_PERMISSIONS = 0222;

enum class NodeKind { missing, directory, regular, link, other };

struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct FileInfo {
  NodeKind kind = NodeKind::missing;
  uint64_t device = 0;  // the device (POSIX) or the volume's serial number (Windows)
  uint64_t index = 0;   // the file on it: its inode, or its file index
  uint64_t links = 0;   // the names it has
  int64_t size = 0;
  FileTime modified;
  FileTime changed;  // the status change, which no one can set back; zero where none is kept
  Permissions permissions = 0;
  bool has_owner = false;  // a user owns it (POSIX); Windows tells none here
  uint32_t owner = 0;
  bool sticky = false;  // a folder in which only a name's owner may replace it
};

// Looks at the file at a host path; a link in its place is followed only with `follow`.
bool look_at_path(const std::string& host_path, bool follow, FileInfo& info);
// Looks at the open file or folder `handle`.
bool look_at_open(int handle, FileInfo& info);
// Whether two looks at a name saw the same file, unchanged between them: the same file (device
// and index), size, modification time and status change time.
bool same_file_version(const FileInfo& first, const FileInfo& second);

}  // namespace roriza
