// Fuzz target of the compressor: arbitrary bytes compressed at the method named by the first
// byte, then decoded; the result must be the input, the stream used up exactly. The same entry
// function serves libFuzzer and the corpus replay.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/compressor.h"
#include "roundtrip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int method = 1 + data[0] % 3;
  std::vector<uint8_t> packed = roriza::compress_data(data + 1, size - 1, method);
  roriza::fuzz::check_round_trip(data + 1, size - 1, packed);
  return 0;
}
