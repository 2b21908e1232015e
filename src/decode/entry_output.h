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
};

}  // namespace roriza
