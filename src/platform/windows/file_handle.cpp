/*
 * Opens, reads, seeks and closes files through the C runtime's descriptors, with paths first
 * turned into wide names.
 */
#include "platform/file_handle.h"

#include <io.h>
#include <stdio.h>

#include <cerrno>

#include "platform/windows/open_descriptor.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

// The most one read of the C runtime takes.
inline constexpr size_t LARGEST_READ = 1u << 30;

}  // namespace

int open_for_reading(const std::string& host_path) {
  return windows::open_descriptor(windows::program_path(host_path),
                                  O_RDONLY | windows::OPEN_PRIVATE);
}

ptrdiff_t read_from(int handle, uint8_t* into, size_t length) {
  // The length is cut before it is narrowed to unsigned: a request for 3 GiB asks for 1 GiB, so a
  // caller must go by the count returned. 0 means the end of the file (or a zero length), -1 a
  // failure.
  unsigned count = static_cast<unsigned>(length < LARGEST_READ ? length : LARGEST_READ);
  int got;
  do {
    got = _read(handle, into, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool seek_to(int handle, uint64_t position) {
  return _lseeki64(handle, static_cast<__int64>(position), SEEK_SET) >= 0;
}

bool close_handle(int handle) {
  return _close(handle) == 0;
}

}  // namespace roriza
