/*
 * Wraps the descriptor calls for files, repeating an open or read that a signal interrupts.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace roriza {

int open_for_reading(const std::string& host_path) {
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ptrdiff_t read_from(int handle, uint8_t* into, size_t length) {
  ssize_t got;
  do {
    got = ::read(handle, into, length);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool seek_to(int handle, uint64_t position) {
  return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

// Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
// name another file.
bool close_handle(int handle) {
  return ::close(handle) == 0;
}

}  // namespace roriza
