// Helpers of the codec tests: a bit writer for hand-built compressed streams (fields most
// significant bit first, the format's small-length and pre-code encodings), an output that
// records every block and progress report, and a one-call decode of a byte string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "decode/entry_output.h"
#include "decode/window_decoder.h"

namespace roriza::test {

class TestBits {
 public:
  // n bits of value, most significant first.
  TestBits& put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
  }
  // A small-code length field: 3 bits below 7, else 111, (len - 7) ones and a 0.
  TestBits& small_length(unsigned len) {
    if (len < 7) return put(len, 3);
    put(7, 3);
    for (unsigned i = 7; i < len; ++i) put(1, 1);
    return put(0, 1);
  }
  // A one-symbol small code (count 0, then the symbol).
  TestBits& single_small(unsigned symbol) { return put(0, 5).put(symbol, 5); }
  size_t size() const { return bits_.size(); }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// Records the blocks written (joined) and the progress calls, with the compressed size the
// header showed at each call.
class RecordingOutput : public EntryOutput {
 public:
  explicit RecordingOutput(const ArchiveHeader* header = nullptr) : header_(header) {}
  bool write_output_block(const uint8_t* data, size_t length) override {
    block_sizes.push_back(length);
    bytes.insert(bytes.end(), data, data + length);
    return block_sizes.size() != fail_at_block;
  }
  void show_progress(int32_t done) override {
    progress.push_back(done);
    if (header_ != nullptr) sizes_at_progress.push_back(header_->compressed_size);
  }
  std::vector<uint8_t> bytes;
  std::vector<size_t> block_sizes;
  std::vector<int32_t> progress;
  std::vector<int32_t> sizes_at_progress;
  size_t fail_at_block = 0;  // 1-based block whose write fails; 0 never

 private:
  const ArchiveHeader* header_;
};

struct DecodeResult {
  DecodeStatus status;
  std::vector<uint8_t> bytes;
  std::vector<int32_t> progress;
  std::vector<int32_t> sizes_at_progress;
  int32_t compressed_left;  // header.compressed_size afterwards
  uint64_t stream_position;
};

// Decodes `data` as an entry of original_size bytes whose compressed size is `compressed_size`
// (the whole data when negative); the stream may hold more bytes behind the entry.
inline DecodeResult decode_bytes(const std::vector<uint8_t>& data, int32_t original_size,
                                 int32_t compressed_size = -1, bool garbled = false,
                                 const std::string& password = "", uint8_t modifier = 0) {
  static WindowDecoder decoder;
  static std::vector<uint8_t> window(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
  ArchiveHeader header;
  header.original_size = original_size;
  header.compressed_size =
      compressed_size < 0 ? static_cast<int32_t>(data.size()) : compressed_size;
  header.garbled = garbled;
  header.garble_modifier = modifier;
  ArchiveStream stream;
  stream.open_memory(data.data(), data.size());
  RecordingOutput out(&header);
  DecodeResult r;
  r.status = expand_entry(decoder, stream, header, password, window.data(), out);
  r.bytes = std::move(out.bytes);
  r.progress = std::move(out.progress);
  r.sizes_at_progress = std::move(out.sizes_at_progress);
  r.compressed_left = header.compressed_size;
  r.stream_position = stream.tell();
  return r;
}

}  // namespace roriza::test
