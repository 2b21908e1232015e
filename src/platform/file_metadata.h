// The date-time and attributes of an extracted file on a POSIX file system. A DOS date-time is
// the file's modification time in local time; the DOS read-only bit is a file without write
// permission for anyone. Every routine takes a DOS-style name and fails quietly.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace roriza {

// The DOS date-time of a file's modification time; 0 when it cannot be opened for reading or
// is a directory (a directory has no date-time to compare with).
uint32_t get_file_datetime(const char* dos_path);
// Sets the modification (and access) time of a file that can be opened for reading and
// writing; a directory or a read-only file is left unchanged. 0 on success, -1 otherwise.
int set_file_datetime(const char* dos_path, uint32_t date_time);
// Applies the restored DOS attribute bits (0x27) of `access_mode`: read-only takes every write
// permission away, its absence gives back the write permissions the umask allows. Hidden,
// system and archive have no meaning here. Directories keep their permissions, so that their
// contents can still be extracted. 0 on success, -1 otherwise.
int set_file_attributes(const char* dos_path, uint16_t access_mode);
// Lets a file be run by whoever may read it (the display program taken from an archive).
int make_executable(const char* dos_path);
// The permissions a new file or directory is made with: 0666 or 0777 less the umask.
mode_t creation_permissions(bool directory);

}  // namespace roriza
