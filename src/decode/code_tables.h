// The three canonical prefix codes of a block (pre-code, literal/length code, position code):
// their length lists read from the bit input and turned into lookup tables whose entries carry
// all a symbol means. A list is accepted only when it forms a complete code of lengths 1 to 16;
// a lookup never leaves its table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "decode/bit_reader.h"

namespace roriza {

// Table entry, one 32-bit word:
//   bits 0-7    bits to consume: the code's length, for a position also its further bits
//   bits 8-13   (position code) 63 minus the bits to consume: shifting the bits, taken one
//               place down, by that much gives the code and its further bits as one number
//   bit 13      (literal/length code) the symbol is a literal
//   bit 14      link: the value indexes the subtable of the code's remaining bits
//   bit 15      with bit 14: invalid, a code that must not be looked up (no symbols, or a
//               one-symbol code naming no symbol)
//   bits 16-31  the value: a literal byte, a match length, a pre-code symbol; for a position
//               its base less the code shifted up by the further bits, modulo 2^16, so that
//               adding the number above gives the position
inline constexpr uint32_t ENTRY_LITERAL = 0x2000u;
inline constexpr uint32_t ENTRY_LINK = 0x4000u;
inline constexpr uint32_t ENTRY_INVALID = 0x8000u | ENTRY_LINK;

inline uint32_t entry_value(uint32_t e) {
  return e >> 16;
}
inline unsigned entry_bits(uint32_t e) {
  return e & 0xFF;
}
// The position an entry of the position code gives, from the bits at whose head its code is:
// base + further bits, at most 65535.
inline uint32_t entry_position(uint32_t e, uint64_t bits) {
  return (entry_value(e) + static_cast<uint32_t>((bits >> 1) >> ((e >> 8) & 63))) & 0xFFFFu;
}

// How a code's entries are made from the meanings of its symbols: as they are, or as the
// position code's are (see above).
enum class EntryForm { symbol, position };

// What each symbol of a code means, as an entry without its code length; the table builder adds
// the length. Pre-code: the symbol itself. Literal/length: a literal byte (0-255) or a match
// length (256 -> 3 ... 509 -> 256). Position: 0, or 2^(j-1) with j-1 further bits (in bits
// 0-7); the builder makes its entry.
struct SymbolMeanings {
  uint32_t precode[PRECODE_SYMBOLS];
  uint32_t litlen[LITLEN_SYMBOLS];
  uint32_t position[POSITION_SYMBOLS];
};
extern const SymbolMeanings symbol_meanings;

// A code's table: main_bits of the look-ahead select a main entry; a code longer than that
// continues in a subtable of (16 - main_bits) bits. Every code has at most 16 bits, so one link
// is the most a lookup follows.
template <unsigned MAIN_BITS, unsigned SYMBOLS>
struct CodeTable {
  static constexpr unsigned main_bits = MAIN_BITS;
  static constexpr unsigned sub_bits = MAX_CODE_BITS - MAIN_BITS;
  static constexpr unsigned symbol_count = SYMBOLS;
  // Main table, then at most one subtable per symbol.
  uint32_t entries[(size_t{1} << MAIN_BITS) + SYMBOLS * (size_t{1} << sub_bits)];

  // The entry of the code at the head of the bits; the buffer must hold 16 valid bits.
  uint32_t lookup(uint64_t bits) const {
    uint32_t e = main_entry(bits);
    if (e & ENTRY_LINK) [[unlikely]] {
      if (e == ENTRY_INVALID) return e;
      e = sub_entry(e, bits);
    }
    return e;
  }
  // The two steps of a lookup, for a caller that handles an invalid entry itself: the main
  // entry, and where it is a link (and not invalid) the entry in its subtable.
  uint32_t main_entry(uint64_t bits) const { return entries[bits >> (64 - MAIN_BITS)]; }
  uint32_t sub_entry(uint32_t link, uint64_t bits) const {
    return entries[entry_value(link) + ((bits >> 48) & ((1u << sub_bits) - 1))];
  }
};

using LitlenTable = CodeTable<12, LITLEN_SYMBOLS>;
using PrecodeTable = CodeTable<8, PRECODE_SYMBOLS>;
using PositionTable = CodeTable<8, POSITION_SYMBOLS>;

// Builds a table from lengths[0..symbol_count-1], entry = meanings[symbol] + code length (in
// the position form, as described above). False when the lengths do not form a complete prefix
// code (a length above 16, code space over- or under-filled). A list of only zeros is accepted
// and gives a table of invalid entries.
bool build_code_table(const uint8_t* lengths, unsigned symbol_count, unsigned main_bits,
                      const uint32_t* meanings, EntryForm form, uint32_t* entries);

// A code of one symbol that takes no bits of its own; a symbol not below symbol_count gives
// invalid entries.
void build_single_symbol_table(uint32_t symbol, unsigned symbol_count, unsigned main_bits,
                               const uint32_t* meanings, EntryForm form, uint32_t* entries);

// Reads a pre-code or position-code length list (5-bit count, 3-bit lengths with a unary
// extension, for the pre-code a 2-bit run of zeros after the third length) and builds its table.
// False for an inconsistent list.
template <unsigned MAIN_BITS, unsigned SYMBOLS>
bool read_small_code(BitReader& bits, CodeTable<MAIN_BITS, SYMBOLS>& table, bool has_gap,
                     const uint32_t* meanings, EntryForm form);

// Reads the 510 literal/length lengths, written in the pre-code, and builds their table.
bool read_litlen_code(BitReader& bits, const PrecodeTable& precode, LitlenTable& table);

}  // namespace roriza
