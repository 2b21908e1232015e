// What the parts of the entry writer share: the descriptor closed however an entry ends, the
// rule that decides between compressed and stored data, and the message of an input that
// changed size while it was read.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

namespace roriza {

// Closes a descriptor when the entry is done, however it ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Compressed data is kept only when it is smaller than the data it covers.
inline bool compression_pays(uint64_t written, uint64_t covered) {
  return written < covered;
}

inline std::string changed_message(const std::string& path) {
  return path + ": changed size while it was read";
}

}  // namespace roriza
