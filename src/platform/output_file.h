// The steps by which an extraction makes or replaces a file in an open folder (folder_names.h):
// a new file made exclusively, through no link; an existing file opened in place only when it
// is the very file looked at; whether a name may be replaced; the permissions of the open file.
#pragma once

#include "platform/file_info.h"

namespace roriza {

// Makes the new file `name` in `folder`, open for writing, with the usual permissions of a new
// file: never through a link, never over a name that exists (errno EEXIST). -1 on failure.
int create_file_in(int folder, const char* name);
// Opens the existing file `name` in `folder`, which `looked` describes, to be written in place:
// only when the open reached the very file looked at (no link followed), still a regular file of
// one name, and only then it is emptied. -1 otherwise, with nothing changed.
int reopen_in_place(int folder, const char* name, const FileInfo& looked);
// Whether the run may write the file `name` in `folder`, as the system decides for this user.
bool may_write_name(int folder, const char* name);
// Whether the folder keeps the name that `name` describes from this user: in a folder with the
// sticky bit (a shared folder such as /tmp) only the owner of a name, the folder's owner or the
// superuser may replace it. Never on Windows, which has no such folders.
bool name_kept_by_folder(int folder, const FileInfo& name);
// Gives the open file `handle` the permissions `permissions`.
bool set_open_file_permissions(int handle, Permissions permissions);
// The number of this process, which makes the names of its partial files its own.
unsigned long process_number();
// Lets a write beyond a file-size limit fail as a short write instead of ending the process.
void let_writes_fail_at_size_limit();

}  // namespace roriza
