// The packer's progress bar on standard error: files done of all, bytes read, the ratio of the
// entries so far and the rate, redrawn a few times a second on one line. A disabled bar (not a
// terminal, or --quiet) prints nothing; every call is then free.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace roriza {

class PackProgress {
 public:
  PackProgress(bool enabled, size_t total_files, uint64_t total_bytes);
  // Input bytes read and entry bytes written since the last call; negative when work is
  // taken back (data read again to be stored).
  void advance(int64_t bytes_read, int64_t bytes_written);
  void file_done();
  // Removes the bar from its line, for a message or at the end; the next call draws it again.
  void clear();

 private:
  void draw(bool force);

  bool enabled_;
  size_t total_files_;
  uint64_t total_bytes_;
  size_t files_done_ = 0;
  uint64_t bytes_read_ = 0;
  uint64_t bytes_written_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace roriza
