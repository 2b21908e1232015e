/*
 * Serves bytes from a window, begin_ to end_, with cur_ marking the next unread one. For a file
 * the window lies in buffer_, and the descriptor stands at the window's end, so a sequential read
 * continues there without a seek. For memory the window is the whole input and nothing is ever
 * loaded.
 */
#include "archive/archive_stream.h"

#include <cstring>

#include "platform/file_handle.h"

namespace roriza {

bool ArchiveStream::open(const std::string& host_path) {
  // Comes first, so a failed open leaves the stream closed rather than on its old source.
  close();
  int fd = open_for_reading(host_path);
  if (fd < 0) return false;
  fd_ = fd;
  begin_ = cur_ = end_ = buffer_;
  buffer_position_ = 0;
  return true;
}

void ArchiveStream::open_memory(const uint8_t* data, size_t size) {
  close();
  memory_ = data;
  memory_size_ = size;
  begin_ = cur_ = data;
  end_ = data + size;
  buffer_position_ = 0;
}

void ArchiveStream::close() {
  if (fd_ >= 0) close_handle(fd_);
  fd_ = -1;
  memory_ = nullptr;
  memory_size_ = 0;
  begin_ = cur_ = end_ = buffer_;
  buffer_position_ = 0;
}

bool ArchiveStream::refill() {
  if (cur_ != end_) return true;
  if (fd_ < 0) return false;  // memory streams and closed streams end here
  // Counting the spent window before emptying it keeps tell() unchanged, even when the read then
  // fails.
  buffer_position_ += static_cast<uint64_t>(end_ - begin_);
  begin_ = cur_ = end_ = buffer_;
  ptrdiff_t got = read_from(fd_, buffer_, sizeof buffer_);
  if (got <= 0) return false;
  end_ = buffer_ + got;
  return true;
}

size_t ArchiveStream::fill() {
  if (fd_ < 0) return static_cast<size_t>(end_ - cur_);
  size_t keep = static_cast<size_t>(end_ - cur_);
  // Only consumed bytes count, since the unread ones move to the front: with cur_ at 8000 of 8192,
  // the position grows by 8000 and 192 bytes stay.
  buffer_position_ += static_cast<uint64_t>(cur_ - begin_);
  std::memmove(buffer_, cur_, keep);
  begin_ = cur_ = buffer_;
  end_ = buffer_ + keep;
  while (keep < sizeof buffer_) {
    ptrdiff_t got = read_from(fd_, buffer_ + keep, sizeof buffer_ - keep);
    if (got <= 0) break;
    keep += static_cast<size_t>(got);
    // Updated on each pass, so bytes from a short read stay usable if the next read ends the loop.
    end_ = buffer_ + keep;
  }
  return keep;
}

size_t ArchiveStream::read_block(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (cur_ == end_) {
      // Large reads bypass the buffer once it is drained.
      if (fd_ >= 0 && n - done >= sizeof buffer_) {
        // A 20000-byte request on a drained buffer reads straight into dst; if 16384 arrive, the
        // remaining 3616 go through refill().
        buffer_position_ += static_cast<uint64_t>(end_ - begin_);
        begin_ = cur_ = end_ = buffer_;
        ptrdiff_t got = read_from(fd_, dst + done, n - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        buffer_position_ += static_cast<uint64_t>(got);
        continue;
      }
      if (!refill()) break;
    }
    size_t take = static_cast<size_t>(end_ - cur_);
    if (take > n - done) take = n - done;
    std::memcpy(dst + done, cur_, take);
    cur_ += take;
    done += take;
  }
  return done;
}

bool ArchiveStream::seek(uint64_t position) {
  if (memory_ != nullptr) {
    uint64_t clamped = position < memory_size_ ? position : memory_size_;
    cur_ = memory_ + clamped;
    return true;
  }
  if (fd_ < 0) return false;
  uint64_t buffered_end = buffer_position_ + static_cast<uint64_t>(end_ - begin_);
  // The window's end counts as inside: the cursor lands on end_ and the next read refills from
  // there.
  if (position >= buffer_position_ && position <= buffered_end) {
    cur_ = begin_ + (position - buffer_position_);
    return true;
  }
  if (!seek_to(fd_, position)) return false;
  // The window is dropped only after the seek succeeds, so a failure leaves the cursor and its
  // bytes as they were.
  begin_ = cur_ = end_ = buffer_;
  buffer_position_ = position;
  return true;
}

}  // namespace roriza
