// The date-time and attributes of an extracted file. A DOS date-time is the file's modification
// time in local time; the DOS read-only bit is a file without write permission for anyone (on
// Windows the read-only attribute). Every routine takes a DOS-style name and fails quietly.
#pragma once

#include <cstdint>

#include "platform/file_info.h"

namespace roriza {

// The DOS date-time of a regular file's modification time, read without opening it; 0 for
// anything else (a directory has no date-time to compare with) and for a missing name. A
// symbolic link is not followed.
uint32_t get_file_datetime(const char* dos_path);
// Sets the modification (and access) time of a regular file that can be opened for reading and
// writing; a directory, a read-only file, a link or a special file is left unchanged (and never
// opened). 0 on success, -1 otherwise.
int set_file_datetime(const char* dos_path, uint32_t date_time);
// Applies the restored DOS attribute bits (0x27) of `access_mode`: read-only takes every write
// permission away, its absence gives back the write permissions the umask allows. Hidden,
// system and archive have no meaning here. Directories keep their permissions, so that their
// contents can still be extracted. 0 on success, -1 otherwise.
int set_file_attributes(const char* dos_path, uint16_t access_mode);
// Lets a file be run by whoever may read it (the display program taken from an archive).
int make_executable(const char* dos_path);
// The permissions a new file or directory is made with: 0666 or 0777 less the umask.
Permissions creation_permissions(bool directory);

// The permissions of an entry whose bits rwx for user, group and others (0777 at most; the
// set-user-ID, set-group-ID and sticky bits are never restored) were recorded: those bits less
// the umask, as tar gives them to a user who is not root; with `read_only` (the DOS attribute)
// every write bit is taken away as well.
Permissions recorded_permissions(uint16_t permission_bits, bool read_only);
// The same under the umask `mask`.
Permissions masked_permissions(uint16_t permission_bits, bool read_only, Permissions mask);
// Gives the folder open as `fd` the permissions of its recorded bits. 0 on success, -1 otherwise.
int set_open_folder_permissions(int fd, uint16_t permission_bits);

// The same services for a file open as `fd`, which reach nothing but that file. The modes are
// computed from the file's current permissions, so a caller that knows them needs no look-up.
int set_open_file_datetime(int fd, uint32_t date_time);
// The permissions `mode` becomes under the restored attribute bits of `access_mode`.
Permissions mode_with_attributes(Permissions mode, uint16_t access_mode);
// The permissions `mode` becomes when whoever may read the file may also run it.
Permissions executable_mode(Permissions mode);

}  // namespace roriza
