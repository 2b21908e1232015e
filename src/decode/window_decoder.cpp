// The decoding loop. An entry's stream is a run of blocks, each a 16-bit symbol count (0 meaning
// 65536), three code-length lists, then that many literal/length symbols; a match symbol is
// followed by its position symbol and the position's extra bits. No end symbol: decoding stops
// once the entry's original size is reached, always completing the symbol that gets there.
//
// The work buffer holds two windows one after the other. The second is filled and, once full,
// handed to the output after a progress report; it then moves to the front as the history of
// the next one. A match thus never wraps around, and since the bytes behind the write position
// are not history, copies may run over the match's end in wide steps; the spare room behind the
// second window takes a match that crosses its end. Where the output offers a place in its own
// memory (a file's write buffers), windows are made there instead: one behind the other while
// they follow each other, and with the window before copied in front of a place that does not.
//
// Why it is fast (each step measured on the benchmark corpus, `-t` against `igzip -d`):
// - A symbol waits only for the one before it: its table entry is looked up from the bits the
//   last symbol left, and the refill (eight bytes at once, no bounds check while eight are at
//   hand) runs beside that lookup instead of before it. A lookup is one load; a link to a
//   subtable, and the check for an invalid entry, lie on a path of their own.
// - An entry carries all its symbol means: a position entry gives base plus further bits with
//   one shift and one addition.
// - A match copies 32 bytes before it tests its length (16 at a time where the distance allows,
//   else 8, a run of one byte as a pattern), so most matches take no loop.
// - The CRC-32 of a window is taken by the output while it is still in the cache.
// - Tables are filled front to back in code order, four entries a store, without clearing.
// Tried and left out: entries holding two literals (their building cost more than they saved
// on this data, whose literal codes are long), a literal/length main table of 10 bits (slower)
// or 11 (no faster).
#include "decode/window_decoder.h"

#include <cstring>

namespace roriza {

namespace {

constexpr size_t WINDOW = WORK_BUFFER_SIZE;
// How far past a window's end a match may write.
constexpr size_t WINDOW_SPILL = MAX_MATCH_LENGTH + MATCH_OVERRUN;

bool read_block_header(WindowDecoder& d) {
  d.bits.refill();
  d.block_remaining = static_cast<uint16_t>(d.bits.take(16));
  return read_small_code(d.bits, d.precode, true, symbol_meanings.precode, EntryForm::symbol) &&
         read_litlen_code(d.bits, d.precode, d.litlen) &&
         read_small_code(d.bits, d.position, false, symbol_meanings.position, EntryForm::position);
}

inline void copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}
inline void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Copies `length` bytes from `distance` behind dst with the result of a byte-by-byte copy (an
// overlapping match repeats its pattern). May write up to MATCH_OVERRUN bytes past the end.
inline void copy_match(uint8_t* dst, size_t distance, unsigned length) {
  const uint8_t* src = dst - distance;
  uint8_t* const end = dst + length;
  if (distance >= 16) {
    // Every chunk read lies wholly behind the chunk written, so it is final already. Two
    // chunks cover most matches without a loop.
    copy16(dst, src);
    copy16(dst + 16, src + 16);
    dst += 32;
    src += 32;
    while (dst < end) {
      copy16(dst, src);
      dst += 16;
      src += 16;
    }
  } else if (distance >= 8) {
    copy8(dst, src);
    copy8(dst + 8, src + 8);
    copy8(dst + 16, src + 16);
    copy8(dst + 24, src + 24);
    dst += 32;
    src += 32;
    while (dst < end) {
      copy8(dst, src);
      dst += 8;
      src += 8;
    }
  } else if (distance == 1) {
    uint64_t v = 0x0101010101010101u * src[0];
    do {
      std::memcpy(dst, &v, 8);
      dst += 8;
    } while (dst < end);
  } else {
    // Of the eight bytes read only the first `distance` are final: advance by that many.
    do {
      copy8(dst, src);
      dst += distance;
      src += distance;
    } while (dst < end);
  }
}

}  // namespace

DecodeStatus expand_entry(WindowDecoder& decoder, ArchiveStream& stream, ArchiveHeader& header,
                          const std::string& password, uint8_t* work_buffer, EntryOutput& output) {
  BitReader& bits = decoder.bits;
  bits.start(stream, header.compressed_size, header.garbled, password, header.garble_modifier);
  decoder.block_remaining = 0;
  header.compressed_size = bits.exact_compressed_size();
  output.show_progress(0);

  // Where the next window is made: a place the output offers, else the work buffer's second one.
  uint8_t* const own_window = work_buffer + WINDOW;
  auto next_window = [&]() -> uint8_t* {
    uint8_t* place = output.output_place(WINDOW, WINDOW, WINDOW_SPILL);
    return place != nullptr ? place : own_window;
  };
  uint8_t* window = next_window();
  uint8_t* window_end = window + WINDOW;
  uint8_t* out = window;
  const int64_t size = header.original_size;
  int64_t base = 0;  // bytes of the entry before the window
  // Until the first window is full, the history is the entry's own bytes in it.
  const uint8_t* history = window;

  // The bit reader's hot state in locals, written back around the slow paths.
  uint64_t buffer = bits.buffer;
  unsigned count = bits.count;
  const uint8_t* in = bits.next;
  // Bytes that may be loaded eight at a time end here: inside the bytes at hand and the entry's
  // data.
  const uint8_t* fast_end = in;
  auto load_state = [&] {
    buffer = bits.buffer;
    count = bits.count;
    in = bits.next;
    int64_t avail = bits.end - bits.next;
    if (bits.budget < avail) avail = bits.budget;
    fast_end = in + avail;
  };
  auto store_state = [&] {
    size_t taken = static_cast<size_t>(in - bits.next);
    bits.buffer = buffer;
    bits.count = count;
    bits.next = in;
    bits.budget -= static_cast<int64_t>(taken);
    bits.drawn += taken;
  };
  load_state();
  uint16_t remaining = 0;  // decoder.block_remaining, in a register during the loop

  // Tops the buffer up to at least 56 bits, which cover the longest symbol: a 16-bit length
  // code, a 16-bit position code and 15 extra bits. The eight-byte load may leave bits of the
  // next byte below the valid ones; they are the bits a later refill puts there anyway. Only
  // bits below the valid ones change.
  auto refill = [&] {
    if (fast_end - in >= 8) [[likely]] {
      uint64_t word;
      std::memcpy(&word, in, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      buffer |= word >> count;
      in += (63 - count) >> 3;
      count |= 56;
    } else {
      store_state();
      bits.refill_slow();
      load_state();
    }
  };

  for (;;) {
    // Decode up to the window's end or the entry's, whichever comes first.
    const int64_t left = size - base;
    uint8_t* const limit = left <= 0                             ? window
                           : left < static_cast<int64_t>(WINDOW) ? window + left
                                                                 : window_end;
    // Each symbol is looked up before the refill that follows it, from the bits already there,
    // so that it waits only for the symbol before; the refill runs beside the lookup. At the
    // head of the loop at least 16 bits are there: a refill leaves 56, a literal takes at most
    // 16 of them, a match's position code and further bits, after a refill of their own, 31.
    while (out < limit) {
      if (remaining == 0) [[unlikely]] {
        store_state();
        bool good = read_block_header(decoder);
        load_state();
        if (!good) return DecodeStatus::bad_data;
        remaining = decoder.block_remaining;
        refill();
      }
      --remaining;

      uint32_t e = decoder.litlen.main_entry(buffer);
      if (e & ENTRY_LINK) [[unlikely]] {
        if (e == ENTRY_INVALID) return DecodeStatus::bad_data;
        e = decoder.litlen.sub_entry(e, buffer);
      }
      refill();
      buffer <<= entry_bits(e);
      count -= entry_bits(e);
      if (e & ENTRY_LITERAL) {
        *out++ = static_cast<uint8_t>(entry_value(e));
        continue;
      }
      const unsigned length = entry_value(e);

      uint32_t p = decoder.position.main_entry(buffer);
      if (p & ENTRY_LINK) [[unlikely]] {
        if (p == ENTRY_INVALID) return DecodeStatus::bad_data;
        p = decoder.position.sub_entry(p, buffer);
      }
      const size_t position = entry_position(p, buffer);
      refill();
      buffer <<= entry_bits(p);
      count -= entry_bits(p);
      // Distances reach at most one window back, and never before the entry's first byte.
      if ((position >= WINDOW) | (position >= static_cast<size_t>(out - history))) [[unlikely]]
        return DecodeStatus::bad_data;
      copy_match(out, position + 1, length);
      out += length;
    }

    if (out < window_end) break;  // the entry is complete
    // The window is full (a match may reach past its end): report and hand it over. Unless the
    // next window directly follows it, the window goes in front of the next one as its history,
    // together with what lies beyond it.
    store_state();
    const size_t filled = static_cast<size_t>(out - window);
    header.compressed_size = bits.exact_compressed_size();
    output.show_progress(static_cast<int32_t>(base + static_cast<int64_t>(filled)));
    if (!output.write_output_block(window, WINDOW)) return DecodeStatus::write_failed;
    uint8_t* const next = next_window();
    if (next != window_end) std::memmove(next - WINDOW, window, filled);
    out = next + (filled - WINDOW);
    window = next;
    window_end = next + WINDOW;
    base += static_cast<int64_t>(WINDOW);
    history = next - WINDOW;
  }

  store_state();
  bits.finish();
  header.compressed_size = bits.exact_compressed_size();
  if (out != window && !output.write_output_block(window, static_cast<size_t>(out - window)))
    return DecodeStatus::write_failed;
  return DecodeStatus::ok;
}

}  // namespace roriza
