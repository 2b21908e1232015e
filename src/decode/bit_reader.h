// Bit input of one compressed entry, most significant bit first: at most its compressed size drawn
// from the archive stream, zero bytes after that, all unscrambled when the entry is garbled. Reads
// ahead, yet can tell (and restore) where a reader of exactly 16 bits of look-ahead would stand.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "archive/archive_stream.h"
#include "decode/unscramble.h"

namespace roriza {

struct BitReader {
  // The next bits of the entry, the next one in bit 63. Below the `count` valid ones the bits
  // are 0, or after the window decoder's eight-byte loads the first bits of the byte at `next`,
  // which every refill puts there again.
  uint64_t buffer = 0;
  unsigned count = 0;
  // Unread source bytes: in the stream's buffer (synchronised with the stream only on refill and
  // finish), or for a garbled entry in `plain`, already unscrambled.
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  int64_t budget = 0;        // compressed bytes not yet drawn from the stream
  int64_t initial_size = 0;  // the entry's compressed size when decoding began
  uint64_t drawn = 0;        // source bytes taken into the buffer: stream bytes, then zero fill
  bool garbled = false;
  bool hit_end_of_file = false;
  uint64_t start_position = 0;        // stream position of the entry's first data byte
  uint64_t end_of_file_position = 0;  // where the stream ended, once it did
  ArchiveStream* stream = nullptr;
  Unscrambler key;
  // A garbled entry's bytes, taken from the stream and unscrambled ahead of use, so that they
  // can be loaded eight at a time like plain ones. The key runs ahead with them; it restarts
  // with every entry, so nothing sees that.
  static constexpr size_t PLAIN_SIZE = 4096;
  uint8_t plain[PLAIN_SIZE];

  BitReader() = default;
  BitReader(const BitReader&) = delete;  // `next` may point into the reader itself
  BitReader& operator=(const BitReader&) = delete;

  // Starts reading the entry's data at the stream's position; fills the buffer.
  void start(ArchiveStream& source, int32_t compressed_size, bool is_garbled,
             const std::string& password, uint8_t modifier) {
    stream = &source;
    buffer = 0;
    count = 0;
    next = is_garbled ? plain : source.cursor();
    end = is_garbled ? plain : source.limit();
    initial_size = compressed_size;
    budget = compressed_size > 0 ? compressed_size : 0;
    drawn = 0;
    garbled = is_garbled;
    hit_end_of_file = false;
    start_position = source.tell();
    end_of_file_position = 0;
    key.start(password, modifier);
    refill();
  }

  // Tops the buffer up to at least 56 valid bits.
  void refill() {
    if (!refill_fast()) refill_bytewise();
  }
  // The common refill, eight bytes at once; false when fewer than eight are at hand in the
  // buffer or the entry's data.
  bool refill_fast() {
    if (count >= 56) return true;
    if (end - next >= 8 && budget >= 8) {
      // Whole bytes that fit: 1 to 7 of them, leaving 56 to 63 valid bits.
      unsigned n = (63 - count) >> 3;
      uint64_t word;
      std::memcpy(&word, next, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      word &= ~uint64_t{0} << (64 - 8 * n);
      buffer |= word >> count;
      count += 8 * n;
      next += n;
      budget -= n;
      drawn += n;
      return true;
    }
    return false;
  }
  void refill_bytewise();
  // The refill for when refill_fast cannot run: gathers more bytes first, then refills.
  void refill_slow();
  // Makes more of the entry's bytes ready at `next` when fewer than eight are left there and the
  // entry goes on: the rest of the stream's buffer together with the next stretch of the file,
  // or for a garbled entry the next bytes unscrambled into `plain`.
  void gather();

  // The next n bits (1 to 16) without consuming them.
  uint32_t peek(unsigned n) const {
    return static_cast<uint32_t>(buffer >> (64 - n));
  }
  uint32_t peek16() const {
    return static_cast<uint32_t>(buffer >> 48);
  }
  void consume(unsigned n) {
    buffer <<= n;
    count -= n;
  }
  // Takes n bits (0 to 16) as a number; the buffer must hold them.
  uint32_t take(unsigned n) {
    if (n == 0) return 0;
    uint32_t v = peek(n);
    consume(n);
    return v;
  }

  // Source bytes a reader with exactly 16 bits of look-ahead would have taken by now.
  uint64_t bytes_taken_exactly() const {
    uint64_t consumed_bits = drawn * 8 - count;
    return (consumed_bits + 16 + 7) / 8;
  }
  // The entry's compressed bytes that reader would have left undrawn.
  int32_t exact_compressed_size() const {
    if (initial_size <= 0) return static_cast<int32_t>(initial_size);
    uint64_t taken = bytes_taken_exactly();
    uint64_t from_stream =
        taken < static_cast<uint64_t>(initial_size) ? taken : static_cast<uint64_t>(initial_size);
    return static_cast<int32_t>(initial_size - static_cast<int64_t>(from_stream));
  }
  // Gives back the bytes drawn ahead: the stream then stands behind the last byte that reader
  // would have drawn.
  void finish();
};

}  // namespace roriza
