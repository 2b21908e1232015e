// Reading a tree that is to be packed through descriptors, one folder at a time: each name is
// looked at, opened or listed relative to the open folder that holds it, and a link in its place
// is followed only when asked, so that what is read is what the walk saw there. Every call
// fails quietly with errno set. It serves the packer, a POSIX program: it exists on POSIX alone
// and speaks of what stat tells.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace roriza {

// The folder a name given on the command line is relative to: the current folder.
inline constexpr int CURRENT_FOLDER = -100;  // AT_FDCWD

// Looks at `name` in the folder `folder_fd` (CURRENT_FOLDER for a path as given), following a
// link in its place when `follow`.
bool look_at_input(int folder_fd, const std::string& name, bool follow, struct stat& info);
// Opens `name` in `folder_fd` as a folder to be listed; a link in its place is followed only
// with `follow`. Its details in `info`. -1 on failure.
int open_input_folder(int folder_fd, const std::string& name, bool follow, struct stat& info);
// The names in the open folder `folder_fd` but "." and "..", in the order the system gives
// them; false (errno set) when it cannot be read to its end.
bool list_input_folder(int folder_fd, std::vector<std::string>& names);
// Opens `name` in `folder_fd` for reading, without waiting (a FIFO put in its place cannot
// stop the run: the descriptor becomes blocking once `info` shows a regular file); a link in
// its place is followed only with `follow`, otherwise the open fails. -1 on failure.
int open_input_file(int folder_fd, const std::string& name, bool follow, struct stat& info);
void close_input(int fd);
// Whether two looks found the same file.
inline bool same_input(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace roriza
