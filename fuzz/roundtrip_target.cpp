// Fuzz target of the compressor: arbitrary bytes compressed at the method named by the first
// byte, then decoded; the result must be the input, the stream used up exactly. The same entry
// function serves libFuzzer and the corpus replay.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "decode/window_decoder.h"
#include "pack/compressor.h"

namespace {

using namespace roriza;

class CollectingOutput : public EntryOutput {
 public:
  bool write_output_block(const uint8_t* data, size_t length) override {
    bytes.insert(bytes.end(), data, data + length);
    return true;
  }
  void show_progress(int32_t) override {}
  std::vector<uint8_t> bytes;
};

WindowDecoder decoder;
uint8_t work_buffer[WORK_BUFFER_SIZE + WORK_BUFFER_SLACK];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int method = 1 + data[0] % 3;
  const uint8_t* input = data + 1;
  const size_t n = size - 1;
  std::vector<uint8_t> packed = compress_data(input, n, method);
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
  return 0;
}
