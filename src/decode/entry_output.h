// EntryOutput: where entry data goes once it is produced, by the stored copy or by the window
// decoder. The extraction side implements it with the sink (CRC-32 register, output file) and
// the progress report; tests and benchmarks implement it with plain buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roriza {

class EntryOutput {
 public:
  virtual ~EntryOutput() = default;
  // Folds the bytes into the entry's CRC-32 and writes them when a file is open. False when the
  // write failed; the producer then stops and reports the failure.
  virtual bool write_output_block(const uint8_t* data, size_t length) = 0;
  // Reports `done` bytes of the entry produced so far.
  virtual void show_progress(int32_t done) = 0;
  // Where a producer may make its next `length` bytes in the output's own memory, so that
  // writing them from there copies nothing; null (the default) where it makes them in its own.
  // The place either lies right behind the bytes written from the place given last, which stay
  // there, or has `front` free bytes before it; `back` bytes behind place + length may be
  // written too.
  virtual uint8_t* output_place(size_t length, size_t front, size_t back) {
    (void)length, (void)front, (void)back;
    return nullptr;
  }
};

}  // namespace roriza
