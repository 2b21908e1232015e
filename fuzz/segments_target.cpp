// Fuzz target of the compressor's segments: arbitrary bytes cut into three segments at places
// the input names, each compressed with a history of at most the length it names, the bit
// streams joined; decoding must give back the bytes and use up the stream exactly. The same
// entry function serves libFuzzer and the corpus replay.
//   input: method, cut 1 (16 bits), cut 2 (16 bits), history limit (x 128 bytes; 255 for the
//   whole window), then the data
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "encode/compressor.h"
#include "roundtrip_check.h"

using namespace roriza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int method = 1 + data[0] % 3;
  const uint8_t* input = data + 6;
  const size_t n = size - 6;
  size_t a = std::min<size_t>(n, data[1] | (data[2] << 8));
  size_t b = std::min<size_t>(n, data[3] | (data[4] << 8));
  if (a > b) std::swap(a, b);
  const size_t limit = data[5] == 255 ? COMPRESS_HISTORY_BYTES : size_t{data[5]} * 128;
  BitJoiner joiner;
  const size_t bounds[4] = {0, a, b, n};
  for (int i = 0; i < 3; ++i)
    joiner.append(compress_segment(input + bounds[i], bounds[i + 1] - bounds[i],
                                   std::min(bounds[i], limit), method));
  roriza::fuzz::check_round_trip(input, n, joiner.finish());
  return 0;
}
