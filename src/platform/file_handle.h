// Files reached by a handle (file_info.h says what one is): a file opened for reading by its
// path, read from and sought in, and any handle the platform handed out given back. A read or
// an open interrupted by a signal is made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace roriza {

// Opens the file at a host path for reading (the program's own file, links followed); -1 on
// failure.
int open_for_reading(const std::string& host_path);
// Reads at most `length` bytes at the handle's position; the count read, 0 at the end, -1 on
// failure.
ptrdiff_t read_from(int handle, uint8_t* into, size_t length);
// Sets the handle's position to `position` bytes from the start.
bool seek_to(int handle, uint64_t position);
// Closes a handle; false when the system reported a failure (the handle is gone either way).
bool close_handle(int handle);

}  // namespace roriza
