// The sink that every byte of entry data passes, stored or decoded: it folds the bytes into the
// entry's CRC-32 register, writes them to the output file when one is open (text entries from
// other hosts with bit 7 cleared), and carries the progress reports. Each block and each report
// is a break point, so a long entry can be interrupted promptly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_header.h"
#include "decode/entry_output.h"
#include "extract/output_state.h"
#include "progress/progress.h"

namespace roriza {

// How the output file of an entry type is written: true for text, whose bytes go through one
// at a time (a line feed is written as it is here), false for one block write per call.
// Directories (type 3) have no output file.
bool output_is_text(uint16_t entry_type);
// The open mode an entry type's output file has, "wb" or "w".
const char* output_open_mode(uint16_t entry_type);

class OutputSink final : public EntryOutput {
 public:
  OutputSink(const OutputState& output, const ArchiveHeader& header, const ProgressState& progress)
      : output_(output), header_(header), progress_(progress) {}

  void start_entry() { crc_register_ = 0xFFFFFFFFu; }
  uint32_t crc_register() const { return crc_register_; }

  // False when the write failed or was short; nothing is reported here.
  bool write_output_block(const uint8_t* data, size_t length) override;
  void show_progress(int32_t done) override;

 private:
  const OutputState& output_;
  const ArchiveHeader& header_;
  const ProgressState& progress_;
  uint32_t crc_register_ = 0xFFFFFFFFu;
};

}  // namespace roriza
