// The slow side of the bit input: byte-at-a-time drawing near the end of the stream buffer, near
// the end of the entry's data, at the end of the file, and for garbled entries.
#include "decode/bit_reader.h"

namespace roriza {

void BitReader::refill_bytewise() {
  while (count <= 56) {
    uint8_t b = 0;
    if (budget > 0) {
      --budget;
      if (next == end) {
        stream->advance(static_cast<size_t>(next - stream->cursor()));
        stream->refill();
        next = stream->cursor();
        end = stream->limit();
      }
      if (next == end) {
        // A file that ends inside the entry's data reads as 0xFF bytes.
        if (!hit_end_of_file) {
          hit_end_of_file = true;
          end_of_file_position = stream->tell();
        }
        b = 0xFF;
      } else {
        b = *next++;
      }
    }
    if (garbled) b = key.unscramble_byte(b);
    buffer |= static_cast<uint64_t>(b) << (56 - count);
    count += 8;
    ++drawn;
  }
}

void BitReader::refill_slow() {
  if (!refill_fast()) {
    size_t left = static_cast<size_t>(end - next);
    if (left < 8 && budget > static_cast<int64_t>(left) && !hit_end_of_file) {
      stream->advance(static_cast<size_t>(next - stream->cursor()));
      stream->fill();
      next = stream->cursor();
      end = stream->limit();
      if (refill_fast()) return;
    }
    refill_bytewise();
  }
}

void BitReader::finish() {
  stream->advance(static_cast<size_t>(next - stream->cursor()));
  next = end = nullptr;
  if (initial_size <= 0) return;
  uint64_t taken = bytes_taken_exactly();
  if (taken > static_cast<uint64_t>(initial_size)) taken = static_cast<uint64_t>(initial_size);
  uint64_t target = start_position + taken;
  if (hit_end_of_file && target > end_of_file_position) target = end_of_file_position;
  if (stream->tell() != target) stream->seek(target);
}

}  // namespace roriza
