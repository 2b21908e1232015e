#include "extract/output_sink.h"

#include "archive/crc32.h"
#include "progress/progress.h"
#include "services/break_handler.h"

namespace roriza {

bool output_is_text(uint16_t entry_type) {
  if (entry_type == TYPE_TEXT) return true;
  if (entry_type == TYPE_BINARY || entry_type == TYPE_DIRECTORY) return false;
  return (entry_type & 1) != 0;
}

const char* output_open_mode(uint16_t entry_type) {
  return output_is_text(entry_type) ? "w" : "wb";
}

void OutputSink::start_entry() {
  crc_register_ = 0xFFFFFFFFu;
  held_.clear();
  first_held_ = 0;
  // The display program gets its reports as the bytes are made, so its output file is written
  // at once.
  if (output_.output_fd >= 0)
    output_.writer.begin(output_.output_fd, !progress_.use_display_program);
}

bool OutputSink::write_output_block(const uint8_t* data, size_t length) {
  poll_break();
  crc_update_block(crc_register_, data, length);
  if (output_.output_fd < 0 || length == 0) return true;
  bool written = output_.writer.append(data, length, clears_bit7());
  // A write that a break stopped ends the run as the break, not as a full disk.
  if (!written) poll_break();
  show_written_reports();
  return written;
}

bool OutputSink::clears_bit7() const {
  // Only a type-1 entry goes the text way with its bit 7 rule; other odd types are written in
  // text mode, which changes nothing here.
  return header_.entry_type == TYPE_TEXT && header_.host_system != HOST_MSDOS;
}

uint8_t* OutputSink::output_place(size_t length, size_t front, size_t back) {
  // Bytes whose bit 7 the file loses are still needed whole by their producer.
  if (output_.output_fd < 0 || clears_bit7()) return nullptr;
  if (front > FileWriteRing::SLOT_FRONT || back > FileWriteRing::SLOT_BACK) return nullptr;
  return output_.writer.place(length);
}

void OutputSink::show_progress(int32_t done) {
  poll_break();
  if (output_.output_fd < 0) {
    roriza::show_progress(progress_, done);
    return;
  }
  held_.push_back({output_.writer.appended(), done});
  output_.writer.reap();
  show_written_reports();
}

bool OutputSink::finish_output() {
  if (output_.output_fd < 0) return true;
  bool written = output_.writer.finish();
  if (!written) poll_break();
  show_written_reports();
  return written;
}

void OutputSink::show_written_reports() {
  const FileWriteRing& writer = output_.writer;
  while (first_held_ < held_.size() && held_[first_held_].after_bytes <= writer.written()) {
    roriza::show_progress(progress_, held_[first_held_].done);
    first_held_ += 1;
  }
  if (first_held_ == held_.size()) {
    held_.clear();
    first_held_ = 0;
  }
}

}  // namespace roriza
