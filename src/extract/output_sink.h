// The sink that every byte of entry data passes, stored or decoded: it folds the bytes into the
// entry's CRC-32 register, writes them to the output file when one is open (text entries from
// other hosts with bit 7 cleared), and carries the progress reports. Each block and each report
// is a break point, so a long entry can be interrupted promptly. While the file is written in
// the background, a report is shown once the bytes handed over before it are in the file, so
// what a failed write shows is what it would show if every block were written at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  OutputSink(OutputState& output, const ArchiveHeader& header, const ProgressState& progress)
      : output_(output), header_(header), progress_(progress) {}

  // Starts the entry's CRC-32 register and, when a file is open, its writing.
  void start_entry();
  uint32_t crc_register() const { return crc_register_; }

  // False when the write failed or was short; nothing is reported here.
  bool write_output_block(const uint8_t* data, size_t length) override;
  void show_progress(int32_t done) override;
  // A place in the file writer's buffers, while the file is written in the background and its
  // bytes go in unchanged.
  uint8_t* output_place(size_t length, size_t front, size_t back) override;
  // Waits until every byte handed over is in the output file and shows the reports held back
  // until then; false when a write failed, after the reports that came before it.
  bool finish_output();

 private:
  struct HeldReport {
    uint64_t after_bytes;  // the bytes handed over before the report
    int32_t done;
  };
  // Shows the held reports whose bytes the writer has put into the file, as of its last look.
  void show_written_reports();
  bool clears_bit7() const;

  OutputState& output_;
  const ArchiveHeader& header_;
  const ProgressState& progress_;
  uint32_t crc_register_ = 0xFFFFFFFFu;
  std::vector<HeldReport> held_;
  size_t first_held_ = 0;
};

}  // namespace roriza
