#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace roriza {

int create_file_in(int folder, const char* name) {
  return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int reopen_in_place(int folder, const char* name, const FileInfo& looked) {
  // Opened without waiting: a FIFO put in the file's place cannot hold the run.
  int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
      static_cast<uint64_t>(opened.st_dev) != looked.device ||
      static_cast<uint64_t>(opened.st_ino) != looked.index || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool may_write_name(int folder, const char* name) {
  return ::faccessat(folder, name, W_OK, 0) == 0;
}

bool name_kept_by_folder(int folder, const FileInfo& name) {
  FileInfo held;
  if (!look_at_open(folder, held) || !held.sticky) return false;
  uid_t self = ::geteuid();
  return self != 0 && name.owner != self && held.owner != self;
}

bool set_open_file_permissions(int handle, Permissions permissions) {
  return ::fchmod(handle, static_cast<mode_t>(permissions)) == 0;
}

unsigned long process_number() {
  return static_cast<unsigned long>(::getpid());
}

void let_writes_fail_at_size_limit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace roriza
