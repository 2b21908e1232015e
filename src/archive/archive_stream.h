// archive_stream: the program's own executable, read through one 8192-byte buffer. Every archive
// read goes through it: single bytes, blocks, seeks. The bit reader takes bytes straight from the
// buffer. A stream can also be opened over bytes in memory, which tests and the fuzzers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace roriza {

inline constexpr size_t ARCHIVE_BUFFER_SIZE = 8192;

class ArchiveStream {
 public:
  ArchiveStream() = default;
  ArchiveStream(const ArchiveStream&) = delete;
  ArchiveStream& operator=(const ArchiveStream&) = delete;
  ~ArchiveStream() { close(); }

  // Opens a file by its host path for reading; false when it cannot be opened.
  bool open(const std::string& host_path);
  // Reads from `size` bytes at `data`, which must outlive the stream's use.
  void open_memory(const uint8_t* data, size_t size);
  void close();
  bool is_open() const { return fd_ >= 0 || memory_ != nullptr; }

  // The next byte, or -1 at the end of the file.
  int read_byte() {
    if (cur_ == end_ && !refill()) return -1;
    return *cur_++;
  }
  // Reads up to n bytes; returns how many arrived (fewer only at the end of the file).
  size_t read_block(uint8_t* dst, size_t n);
  // Moves to an absolute position; a position beyond the end reads as the end. False on failure.
  bool seek(uint64_t position);
  // Moves forward by n bytes from the current position.
  bool skip(uint64_t n) { return seek(tell() + n); }
  uint64_t tell() const { return buffer_position_ + static_cast<uint64_t>(cur_ - begin_); }

  // Direct buffer access for fast readers: the bytes in [cursor(), limit()) are the next ones.
  // A reader takes them in place and then moves the cursor past them with advance(); refill()
  // or fill() gives it more. Any other call may replace the buffer's contents.
  const uint8_t* cursor() const { return cur_; }
  const uint8_t* limit() const { return end_; }
  void advance(size_t n) { cur_ += n; }
  // Loads the next stretch of the file into the buffer when it is empty; false at the end.
  bool refill();
  // Moves the unread bytes to the front of the buffer and reads behind them, so that a reader
  // that needs several bytes at once finds them together. The position does not change; bytes
  // before it are no longer buffered. Returns the number of unread bytes now buffered, fewer
  // than the buffer holds only at the end of the file (a memory stream has them all already).
  size_t fill();

 private:
  int fd_ = -1;
  const uint8_t* memory_ = nullptr;
  size_t memory_size_ = 0;
  uint8_t buffer_[ARCHIVE_BUFFER_SIZE];
  const uint8_t* begin_ = buffer_;  // the first byte of the current buffer
  const uint8_t* cur_ = buffer_;
  const uint8_t* end_ = buffer_;
  uint64_t buffer_position_ = 0;  // file position of begin_
};

}  // namespace roriza
