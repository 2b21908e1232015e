// The check both compressor fuzz targets end with: the packed stream decodes to exactly the
// input and is used up to its last byte, or the process aborts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "decode/window_decoder.h"

namespace roriza::fuzz {

class CollectingOutput : public EntryOutput {
 public:
  bool write_output_block(const uint8_t* data, size_t length) override {
    bytes.insert(bytes.end(), data, data + length);
    return true;
  }
  void show_progress(int32_t) override {}
  std::vector<uint8_t> bytes;
};

inline void check_round_trip(const uint8_t* input, size_t n, const std::vector<uint8_t>& packed) {
  static WindowDecoder decoder;
  static uint8_t work_buffer[WORK_BUFFER_SIZE + WORK_BUFFER_SLACK];
  ArchiveStream stream;
  stream.open_memory(packed.data(), packed.size());
  ArchiveHeader header;
  header.original_size = static_cast<int32_t>(n);
  header.compressed_size = static_cast<int32_t>(packed.size());
  CollectingOutput out;
  if (expand_entry(decoder, stream, header, "", work_buffer, out) != DecodeStatus::ok) std::abort();
  if (out.bytes.size() != n || (n > 0 && !std::equal(out.bytes.begin(), out.bytes.end(), input)))
    std::abort();
  if (header.compressed_size != 0 || stream.tell() != packed.size()) std::abort();
}

}  // namespace roriza::fuzz
