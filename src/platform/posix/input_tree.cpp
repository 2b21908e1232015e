#include "platform/input_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace roriza {

static_assert(CURRENT_FOLDER == AT_FDCWD);

bool look_at_input(int folder_fd, const std::string& name, bool follow, struct stat& info) {
  return ::fstatat(folder_fd, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int open_input_folder(int folder_fd, const std::string& name, bool follow, struct stat& info) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  int fd = ::openat(folder_fd, name.c_str(), flags);
  if (fd >= 0 && ::fstat(fd, &info) != 0) {
    close_input(fd);
    return -1;
  }
  return fd;
}

bool list_input_folder(int folder_fd, std::vector<std::string>& names) {
  // The listing takes a descriptor of its own, so that the folder's stays open for the names in
  // it.
  int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return false;
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    close_input(listing_fd);
    return false;
  }
  errno = 0;
  while (struct dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      names.push_back(item->d_name);
    errno = 0;
  }
  int read_error = errno;
  ::closedir(dir);
  errno = read_error;
  return read_error == 0;
}

int open_input_file(int folder_fd, const std::string& name, bool follow, struct stat& info) {
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  int fd = ::openat(folder_fd, name.c_str(), flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0) {
    close_input(fd);
    return -1;
  }
  if (S_ISREG(info.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void close_input(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace roriza
