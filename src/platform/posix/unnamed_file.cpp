#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace roriza {

namespace {

// An unnamed file is named through its entry in /proc/self/fd, which any user may link; where
// that is missing (a root without /proc) no unnamed file is made, since it could not be named.
bool naming_possible() {
  static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
  return possible;
}

}  // namespace

int open_unnamed_file(int folder_fd, const char* name) {
#ifdef O_TMPFILE
  // A name the file could never be given (empty, a path, too long) is refused at once, as its
  // open by name would be.
  if (!naming_possible() || *name == '\0' || std::strchr(name, '/') != nullptr) return -1;
  const long longest = ::fpathconf(folder_fd, _PC_NAME_MAX);
  if (longest > 0 && std::strlen(name) > static_cast<size_t>(longest)) return -1;
  return ::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder_fd;
  (void)name;
  return -1;
#endif
}

bool name_unnamed_file(int fd, int folder_fd, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, folder_fd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace roriza
