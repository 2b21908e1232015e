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
//   bits 8-12   (position code) the number of further bits behind the code
//   bit 13      (literal/length code) the symbol is a literal
//   bit 14      link: the value indexes the subtable of the code's remaining bits
//   bit 15      with bit 14: invalid, a code that must not be looked up (no symbols, or a
//               one-symbol code naming no symbol)
//   bits 16-31  the value: a literal byte, a match length, a position's base, a pre-code symbol
inline constexpr uint32_t ENTRY_LITERAL = 0x2000u;
inline constexpr uint32_t ENTRY_LINK = 0x4000u;
inline constexpr uint32_t ENTRY_INVALID = 0x8000u | ENTRY_LINK;

inline uint32_t entry_value(uint32_t e) {
  return e >> 16;
}
inline unsigned entry_bits(uint32_t e) {
  return e & 0xFF;
}
inline unsigned entry_extra_bits(uint32_t e) {
  return (e >> 8) & 31;
}

// What each symbol of a code means, as an entry without its code length; the table builder adds
// the length. Pre-code: the symbol itself. Literal/length: a literal byte (0-255) or a match
// length (256 -> 3 ... 509 -> 256). Position: 0, or 2^(j-1) with j-1 further bits.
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
    uint32_t e = entries[bits >> (64 - MAIN_BITS)];
    if (e & ENTRY_LINK) [[unlikely]] {
      if (e == ENTRY_INVALID) return e;
      e = entries[entry_value(e) + ((bits >> 48) & ((1u << sub_bits) - 1))];
    }
    return e;
  }
};

using LitlenTable = CodeTable<12, LITLEN_SYMBOLS>;
using PrecodeTable = CodeTable<8, PRECODE_SYMBOLS>;
using PositionTable = CodeTable<8, POSITION_SYMBOLS>;

// Builds a table from lengths[0..symbol_count-1], entry = meanings[symbol] + code length. False
// when the lengths do not form a complete prefix code (a length above 16, code space over- or
// under-filled). A list of only zeros is accepted and gives a table of invalid entries.
bool build_code_table(const uint8_t* lengths, unsigned symbol_count, unsigned main_bits,
                      const uint32_t* meanings, uint32_t* entries);

// A code of one symbol that takes no bits of its own; a symbol not below symbol_count gives
// invalid entries.
void build_single_symbol_table(uint32_t symbol, unsigned symbol_count, unsigned main_bits,
                               const uint32_t* meanings, uint32_t* entries);

// Reads a pre-code or position-code length list (5-bit count, 3-bit lengths with a unary
// extension, for the pre-code a 2-bit run of zeros after the third length) and builds its table.
// False for an inconsistent list.
template <unsigned MAIN_BITS, unsigned SYMBOLS>
bool read_small_code(BitReader& bits, CodeTable<MAIN_BITS, SYMBOLS>& table, bool has_gap,
                     const uint32_t* meanings);

// Reads the 510 literal/length lengths, written in the pre-code, and builds their table.
bool read_litlen_code(BitReader& bits, const PrecodeTable& precode, LitlenTable& table);

}  // namespace roriza
