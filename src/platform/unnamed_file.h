// Files made without a name in a folder and named only once they are complete, where the kernel
// and the file system offer them (O_TMPFILE, Linux 3.11 and later, and /proc to name them by):
// a run killed before then leaves nothing behind, the kernel drops the file with the process.
#pragma once

namespace roriza {

// A new file without a name in the folder `folder_fd`, open for writing, with the usual
// permissions of a new file, that is to be named `name` there (a name it could never take,
// empty, with a '/' or longer than the folder's file system takes, is refused here, as its open
// would be); -1 where none can be made (the caller then makes a named file).
int open_unnamed_file(int folder_fd, const char* name);
// Gives the unnamed file `fd` the name `name` in `folder_fd`; false (the file still unnamed)
// when the name is taken or the file system refuses it.
bool name_unnamed_file(int fd, int folder_fd, const char* name);

}  // namespace roriza
