// The slow side of the bit input: gathering bytes from the stream (and unscrambling those of a
// garbled entry), and byte-at-a-time drawing near the end of the entry's data and of the file.
#include "decode/bit_reader.h"

#include <cstring>

namespace roriza {

void BitReader::refill_bytewise() {
  while (count <= 56) {
    uint8_t b = 0;
    if (budget > 0) {
      if (next == end) gather();
      --budget;
      if (next == end) {
        // A file that ends inside the entry's data reads as 0xFF bytes (garbled entries have
        // them in `plain` already).
        if (!hit_end_of_file) {
          hit_end_of_file = true;
          end_of_file_position = stream->tell();
        }
        b = 0xFF;
      } else {
        b = *next++;
      }
    } else if (garbled) {
      b = key.unscramble_byte(0);  // the zero fill is unscrambled like the data
    }
    buffer |= static_cast<uint64_t>(b) << (56 - count);
    count += 8;
    ++drawn;
  }
}

void BitReader::gather() {
  const size_t left = static_cast<size_t>(end - next);
  if (left >= 8 || budget <= static_cast<int64_t>(left)) return;
  if (!garbled) {
    if (hit_end_of_file) return;
    stream->advance(static_cast<size_t>(next - stream->cursor()));
    stream->fill();
    next = stream->cursor();
    end = stream->limit();
    return;
  }
  std::memmove(plain, next, left);
  size_t want = sizeof plain - left;
  if (budget - static_cast<int64_t>(left) < static_cast<int64_t>(want))
    want = static_cast<size_t>(budget) - left;
  uint8_t* at = plain + left;
  uint8_t* const stop = at + want;
  while (at < stop) {
    if (hit_end_of_file || (stream->cursor() == stream->limit() && !stream->refill())) {
      // A file that ends inside the entry's data reads as 0xFF bytes.
      if (!hit_end_of_file) {
        hit_end_of_file = true;
        end_of_file_position = stream->tell();
      }
      std::memset(at, 0xFF, static_cast<size_t>(stop - at));
      break;
    }
    size_t n = static_cast<size_t>(stream->limit() - stream->cursor());
    if (n > static_cast<size_t>(stop - at)) n = static_cast<size_t>(stop - at);
    std::memcpy(at, stream->cursor(), n);
    stream->advance(n);
    at += n;
  }
  key.unscramble_block(plain + left, want);
  next = plain;
  end = stop;
}

void BitReader::refill_slow() {
  if (refill_fast()) return;
  gather();
  if (!refill_fast()) refill_bytewise();
}

void BitReader::finish() {
  // A garbled entry's stream already stands behind the bytes taken into `plain`.
  if (!garbled) stream->advance(static_cast<size_t>(next - stream->cursor()));
  next = end = nullptr;
  if (initial_size <= 0) return;
  uint64_t taken = bytes_taken_exactly();
  if (taken > static_cast<uint64_t>(initial_size)) taken = static_cast<uint64_t>(initial_size);
  uint64_t target = start_position + taken;
  if (hit_end_of_file && target > end_of_file_position) target = end_of_file_position;
  if (stream->tell() != target) stream->seek(target);
}

}  // namespace roriza
