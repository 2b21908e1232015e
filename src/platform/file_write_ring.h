// Writes one regular file at a time, from its start, through a few buffers that the kernel puts
// into the file in the background (an io_uring ring whose writes go to the kernel's own workers),
// so that making the next bytes and storing the last ones overlap without a thread of our own.
// Where the kernel offers no ring, or the caller asks for it, every append is written before it
// returns. Either way the file ends up with exactly the bytes appended, and `written()` says how
// many of them, from the start, are known to be in the file. A producer may also make its bytes
// in a buffer's own room (`place`), so that appending them copies nothing. Once a break has come,
// an interrupted kernel call is not made again (the ring's bytes are then written directly, and
// an interrupted direct write fails the file), so that a kernel call interrupted without end
// cannot hold the run past the break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace roriza {

class FileWriteRing {
 public:
  // The size and number of the buffers written in the background.
  static constexpr size_t SLOT_SIZE = 256 * 1024;
  static constexpr unsigned SLOT_COUNT = 3;
  // Room before and behind each buffer's bytes that a producer making its bytes in place may use:
  // for a copy of bytes it made before, and for bytes it makes past the end of its place.
  static constexpr size_t SLOT_FRONT = 32 * 1024;
  static constexpr size_t SLOT_BACK = 4 * 1024;

  FileWriteRing();
  ~FileWriteRing();
  FileWriteRing(const FileWriteRing&) = delete;
  FileWriteRing& operator=(const FileWriteRing&) = delete;

  // Starts writing the regular file `fd` at offset 0. With `background` false, or where the
  // kernel has no ring, every append is a plain write. Waits for a file left unfinished.
  void begin(int fd, bool background);
  // Appends bytes, with bit 7 of each cleared when `clear_bit7`, and takes note of completed
  // writes. False once a write has failed; nothing is appended after that.
  bool append(const uint8_t* data, size_t length, bool clear_bit7);
  // Where the next `length` bytes may be made so that appending them from there (the very next
  // append, of at most `length` bytes) copies nothing; null where the writes are direct, after a
  // failure, or when `length` exceeds a buffer. The place either lies right behind the bytes
  // appended from the place given last, which stay where they are, or starts an empty buffer
  // with SLOT_FRONT free bytes before it. The SLOT_BACK bytes behind place + length may be
  // written too. With bit 7 cleared, bytes made in place are cleared where they lie.
  uint8_t* place(size_t length);
  // Takes note of background writes that have completed, without waiting.
  void reap();
  // Writes what is buffered and waits for every write; true when all bytes appended are in the
  // file. The file may then be closed.
  bool finish();
  // Waits for the writes still running and forgets the file.
  void abandon();

  uint64_t appended() const { return appended_; }
  uint64_t written() const { return written_; }

 private:
  struct Ring;
  struct Slot {
    uint64_t offset = 0;
    size_t length = 0;
    int result = 0;
    bool done = false;
  };

  bool append_directly(const uint8_t* data, size_t length, bool clear_bit7);
  // Waits for the slots in flight, then writes the partly filled slot directly; false when the
  // file has failed.
  bool write_held_directly();
  void submit_filling();
  void wait_for_oldest();
  void settle_completed();
  // Writes slot bytes [from, length) in place of the background; false (and the failure noted)
  // when the file takes no more.
  bool write_slot_directly(const Slot& slot, size_t from);
  uint8_t* slot_data(unsigned index) const;

  std::unique_ptr<Ring> ring_;
  bool ring_tried_ = false;
  int fd_ = -1;
  bool background_ = false;
  bool failed_ = false;
  uint64_t appended_ = 0;
  uint64_t written_ = 0;
  Slot slots_[SLOT_COUNT];
  unsigned oldest_ = 0;         // the oldest slot handed to the kernel
  unsigned in_flight_ = 0;      // slots handed to the kernel and not yet settled
  size_t filling_ = 0;          // bytes in the slot after the ones in flight
  bool last_in_place_ = false;  // the last append's bytes were made in place
};

}  // namespace roriza
