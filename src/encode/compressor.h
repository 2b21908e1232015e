// The compressor: every stream it makes decodes, by the window decoder, to exactly its input,
// and its bytes depend on the input and the method alone, never on the number of threads.
// It writes the static-Huffman LZ77 format: method 1 compresses best (optimal parse, chosen block
// boundaries), 3 fastest, 2 between. Data is compressed in segments of a fixed size whose bit
// streams are joined, so whole-buffer, streaming and threaded output are the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format.h"

namespace roriza {

// Segments start at multiples of this offset into an entry's data, whatever does the work. Each
// segment indexes its history again and ends a block at its boundary; at 1 MiB that costs
// little, where half a MiB would cost 4 % of the time of method 1 on one thread.
inline constexpr size_t COMPRESS_SEGMENT_BYTES = size_t{1} << 20;
// Bytes before a segment that its matches may reach: one window.
inline constexpr size_t COMPRESS_HISTORY_BYTES = WORK_BUFFER_SIZE;

// A bit stream that need not end on a byte boundary: bit_count bits, most significant first,
// the unused low bits of the last byte 0.
struct CompressedBits {
  std::vector<uint8_t> bytes;
  uint64_t bit_count = 0;
};

// The blocks of data[0, size); data[-history, 0) is valid and is the data just before it, which
// matches may reach back into (at most COMPRESS_HISTORY_BYTES of it is used). Methods outside 1
// to 3 are taken as the nearest of them.
CompressedBits compress_segment(const uint8_t* data, size_t size, size_t history, int method);

// Joins bit streams one behind the other with no alignment in between.
class BitJoiner {
 public:
  void append(const CompressedBits& bits);
  // The complete bytes joined so far, removed from the joiner; the bits of a byte not yet full
  // stay for the next append.
  std::vector<uint8_t> take_bytes();
  // The rest, the last byte padded with 0 bits; the joiner is empty afterwards.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> bytes_;
  uint8_t partial_ = 0;        // bits of the byte not yet full, from bit 7 down
  unsigned partial_bits_ = 0;  // 0 to 7
};

// The compressed stream of data[0, size), ending in the byte that holds its last code bit: the
// segments of COMPRESS_SEGMENT_BYTES, each with the window before it as history, joined.
std::vector<uint8_t> compress_data(const uint8_t* data, size_t size, int method);

}  // namespace roriza
