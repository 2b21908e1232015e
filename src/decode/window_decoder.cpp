// The decoding loop. An entry's stream is a run of blocks, each a 16-bit symbol count (0 meaning
// 65536), three code-length lists, then that many literal/length symbols; a match symbol is
// followed by its position symbol and the position's extra bits. No end symbol: decoding stops
// once the entry's original size is reached, always completing the symbol that gets there.
//
// The window doubles as the output buffer. Each full window goes to the output after a progress
// report; the rest goes at the end.
#include "decode/window_decoder.h"

#include <cstring>

namespace roriza {

namespace {

constexpr uint32_t WINDOW = WORK_BUFFER_SIZE;

bool read_block_header(WindowDecoder& d) {
  d.bits.refill();
  d.block_remaining = static_cast<uint16_t>(d.bits.take(16));
  return read_small_code(d.bits, d.precode, true) &&
         read_litlen_code(d.bits, d.precode, d.litlen) &&
         read_small_code(d.bits, d.position, false);
}

inline void copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}
inline void copy4(uint8_t* dst, const uint8_t* src) {
  uint32_t v;
  std::memcpy(&v, src, 4);
  std::memcpy(dst, &v, 4);
}

// Copies a match whose source lies behind dst with no wrap, with the result of a byte-by-byte
// copy: an overlapping match repeats its pattern. Writes exactly `length` bytes, since the bytes
// just ahead of dst are the oldest history, which later matches may still use.
inline void copy_match(uint8_t* dst, const uint8_t* src, unsigned length) {
  size_t distance = static_cast<size_t>(dst - src);
  if (distance >= 8 && length >= 8) {
    // Every word read lies wholly behind the word written, so it is final already.
    unsigned i = 0;
    for (; i + 8 <= length; i += 8) copy8(dst + i, src + i);
    if (i < length) copy8(dst + length - 8, src + length - 8);
  } else if (distance >= length) {
    if (length >= 4) {
      copy4(dst, src);
      copy4(dst + length - 4, src + length - 4);
    } else {
      for (unsigned i = 0; i < length; ++i) dst[i] = src[i];
    }
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    for (unsigned i = 0; i < length; ++i) dst[i] = src[i];
  }
}

}  // namespace

DecodeStatus expand_entry(WindowDecoder& decoder, ArchiveStream& stream, ArchiveHeader& header,
                          const std::string& password, uint8_t* work_buffer, EntryOutput& output) {
  decoder.bits.start(stream, header.compressed_size, header.garbled, password,
                     header.garble_modifier);
  decoder.block_remaining = 0;
  header.compressed_size = decoder.bits.exact_compressed_size();
  output.show_progress(0);

  // The bit reader lives in a local copy during the loop, so that it stays in registers across
  // the window stores; the decoder's copy is brought up to date around the slow paths.
  BitReader bits = decoder.bits;
  uint8_t* const window = work_buffer;
  const int64_t size = header.original_size;
  int64_t decoded = 0;
  uint32_t write_position = 0;

  auto refill = [&] {
    if (!bits.refill_fast()) {
      decoder.bits = bits;
      decoder.bits.refill_bytewise();
      bits = decoder.bits;
    }
  };
  // The window is full: report, then hand it over.
  auto flush = [&] {
    write_position = 0;
    header.compressed_size = bits.exact_compressed_size();
    output.show_progress(static_cast<int32_t>(decoded));
    return output.write_output_block(window, WINDOW);
  };

  while (decoded < size) {
    if (decoder.block_remaining == 0) {
      decoder.bits = bits;
      bool good = read_block_header(decoder);
      bits = decoder.bits;
      if (!good) return DecodeStatus::bad_data;
    }
    --decoder.block_remaining;

    // 56 bits cover the longest symbol: a 16-bit length code, a 16-bit position code and 15
    // extra bits.
    refill();
    uint32_t e = decoder.litlen.lookup(bits.buffer);
    if (e == ENTRY_INVALID) return DecodeStatus::bad_data;
    bits.consume(entry_length(e));
    uint32_t symbol = entry_symbol(e);

    if (symbol < 256) {
      window[write_position++] = static_cast<uint8_t>(symbol);
      ++decoded;
      if (write_position == WINDOW && !flush()) return DecodeStatus::write_failed;
      continue;
    }

    unsigned length = symbol - (LITLEN_SYMBOLS - MAX_MATCH_LENGTH - 1);  // 256 -> 3, 509 -> 256
    int64_t produced = decoded;
    decoded += length;
    uint32_t p = decoder.position.lookup(bits.buffer);
    if (p == ENTRY_INVALID) return DecodeStatus::bad_data;
    bits.consume(entry_length(p));
    unsigned j = entry_symbol(p);
    uint32_t position = j == 0 ? 0 : (1u << (j - 1)) + bits.take(j - 1);
    // Distances reach at most one window back, and never before the entry's first byte.
    if (position >= WINDOW || position >= produced) return DecodeStatus::bad_data;

    uint32_t source = write_position >= position + 1 ? write_position - position - 1
                                                     : write_position + WINDOW - position - 1;
    if (source < write_position && write_position + length <= WINDOW) {
      copy_match(window + write_position, window + source, length);
      write_position += length;
      if (write_position == WINDOW && !flush()) return DecodeStatus::write_failed;
      continue;
    }
    // The match wraps the window at its source or its destination.
    for (unsigned i = 0; i < length; ++i) {
      window[write_position++] = window[source++];
      if (source == WINDOW) source = 0;
      if (write_position == WINDOW && !flush()) return DecodeStatus::write_failed;
    }
  }

  decoder.bits = bits;
  decoder.bits.finish();
  header.compressed_size = decoder.bits.exact_compressed_size();
  if (write_position != 0 && !output.write_output_block(window, write_position))
    return DecodeStatus::write_failed;
  return DecodeStatus::ok;
}

}  // namespace roriza
