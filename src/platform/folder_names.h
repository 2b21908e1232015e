// Names reached through open folders: a folder is opened by its path or by a name in an open
// folder, listed and looked into, and names are made, renamed and removed in it, so that every
// step works on the folder a walk reached and not on a path that may have changed since. On
// POSIX a folder is a descriptor and the calls are the *at calls on it. On Windows a folder is a
// handle held open without delete sharing, so that neither it nor a folder above it can be
// renamed or removed while it is held, and names are reached through that handle too: the
// system looks each one up in the held folder itself. Failures set errno: ENOENT, ENOTDIR,
// EEXIST, and ELOOP for a name that is a link (on Windows a junction or a symbolic link) where
// none may be followed.
#pragma once

#include <string>
#include <vector>

#include "platform/file_info.h"

namespace roriza {

// Opens the folder at a host path, links followed; -1 on failure.
int open_folder(const std::string& host_path);
// Opens the folder `name` in the open folder `folder`; a link in its place is followed only with
// `follow`, and otherwise the open fails. -1 on failure.
int open_folder_in(int folder, const char* name, bool follow);
// Every name the system lists in the open folder `folder`, in its order; false when it cannot
// be read.
bool list_folder(int folder, std::vector<std::string>& names);
// Looks at `name` in the open folder `folder`; a link there is looked at, not followed.
bool look_in_folder(int folder, const char* name, FileInfo& info);
// Makes the folder `name` in `folder` with `permissions` (less the umask, where there is one).
bool make_folder_in(int folder, const char* name, Permissions permissions);
// Gives the name `from` in `folder` the name `to` there, in place of whatever had it.
bool rename_in_folder(int folder, const char* from, const char* to);
// Removes the name `name` (not a folder) from `folder`.
bool remove_in_folder(int folder, const char* name);

}  // namespace roriza
