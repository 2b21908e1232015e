// Fuzz target of the window decoder: arbitrary bytes decoded as one entry, garbled or not, with
// the stream, the window and the progress bookkeeping checked after every run. The same entry
// function serves libFuzzer and the corpus replay.
//
// Input: byte 0 flags (bit 0 garbled, the rest the garble modifier), bytes 1-3 the original size
// (little-endian, below 1 MiB; the top four bits of byte 3, when not zero, have the windows made
// in places the output offers, that many one behind the other in each stretch of its memory),
// bytes 4-5 the compressed size (it may pass the end of the data), then the entry's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "archive/format.h"
#include "decode/window_decoder.h"

namespace {

using namespace roriza;

void require(bool condition) {
  if (!condition) std::abort();
}

class CheckingOutput : public EntryOutput {
 public:
  CheckingOutput(const ArchiveHeader& header, int32_t initial, unsigned windows_per_stretch)
      : header_(header), initial_(initial), per_stretch_(windows_per_stretch) {}
  // Each stretch is allocated to exactly the room promised, so that the sanitizers see any
  // write outside it.
  uint8_t* output_place(size_t length, size_t front, size_t back) override {
    if (per_stretch_ == 0) return nullptr;
    if (stretches_.empty() || used_ == per_stretch_) {
      stretches_.emplace_back(front + per_stretch_ * length + back, 0xEE);
      front_ = front;
      used_ = 0;
    }
    return stretches_.back().data() + front_ + length * used_++;
  }
  bool write_output_block(const uint8_t* data, size_t length) override {
    require(length > 0 && length <= WORK_BUFFER_SIZE);
    // Reading every byte lets the sanitizers see a block of unwritten window bytes.
    for (size_t i = 0; i < length; ++i) checksum_ += data[i];
    total += length;
    return true;
  }
  void show_progress(int32_t done) override {
    require(done >= last_done_);
    last_done_ = done;
    require(header_.compressed_size >= 0 && header_.compressed_size <= initial_);
    ++reports;
  }
  size_t total = 0;
  size_t reports = 0;

 private:
  const ArchiveHeader& header_;
  int32_t initial_;
  int32_t last_done_ = 0;
  unsigned checksum_ = 0;
  unsigned per_stretch_;
  std::vector<std::vector<uint8_t>> stretches_;
  size_t front_ = 0;
  unsigned used_ = 0;
};

WindowDecoder decoder;
uint8_t work_buffer[WORK_BUFFER_SIZE + WORK_BUFFER_SLACK];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  ArchiveHeader header;
  header.garbled = (data[0] & 1) != 0;
  header.garble_modifier = static_cast<uint8_t>(data[0] >> 1);
  header.original_size =
      static_cast<int32_t>((data[1] | (data[2] << 8) | (data[3] << 16)) & 0xFFFFF);
  header.compressed_size = data[4] | (data[5] << 8);
  const int32_t initial = header.compressed_size;
  const uint8_t* entry = data + 6;
  const size_t entry_size = size - 6;

  ArchiveStream stream;
  stream.open_memory(entry, entry_size);
  CheckingOutput out(header, initial, data[3] >> 4);
  static const std::string password = "fuzz";
  DecodeStatus status = expand_entry(decoder, stream, header, password, work_buffer, out);
  require(out.reports >= 1);
  if (status == DecodeStatus::ok) {
    // Every symbol is completed, so a last match may pass the size by up to 255 bytes.
    const size_t want = static_cast<size_t>(header.original_size);
    require(out.total >= want && out.total < want + MAX_MATCH_LENGTH);
    require(out.reports == 1 + out.total / WORK_BUFFER_SIZE);
    require(header.compressed_size >= 0 && header.compressed_size <= initial);
    // The stream stands behind the bytes taken, or at the end of the data.
    size_t taken = static_cast<size_t>(initial - header.compressed_size);
    require(stream.tell() == (taken < entry_size ? taken : entry_size));
  }
  return 0;
}
