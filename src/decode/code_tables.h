// The three canonical prefix codes of a block (pre-code, literal/length code, position code):
// their length lists read from the bit input and turned into lookup tables. A list is accepted
// only when it forms a complete code of lengths 1 to 16; a lookup never leaves its table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "decode/bit_reader.h"

namespace roriza {

// Table entry: the symbol in bits 0-15 and the code length in bits 16-20. A link entry points
// (bits 0-15) at a subtable indexed by the code's remaining bits; an invalid entry marks a code
// that must not be looked up (no symbols, or a one-symbol code naming no symbol).
inline constexpr uint32_t ENTRY_LINK = 0x40000000u;
inline constexpr uint32_t ENTRY_INVALID = 0x80000000u | ENTRY_LINK;

inline uint32_t entry_symbol(uint32_t e) {
  return e & 0xFFFF;
}
inline unsigned entry_length(uint32_t e) {
  return (e >> 16) & 31;
}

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
    if (e & ENTRY_LINK) {
      if (e == ENTRY_INVALID) return e;
      e = entries[entry_symbol(e) + ((bits >> 48) & ((1u << sub_bits) - 1))];
    }
    return e;
  }
};

using LitlenTable = CodeTable<12, LITLEN_SYMBOLS>;
using PrecodeTable = CodeTable<8, PRECODE_SYMBOLS>;
using PositionTable = CodeTable<8, POSITION_SYMBOLS>;

// Builds a table from lengths[0..symbol_count-1]. False when the lengths do not form a complete
// prefix code (a length above 16, code space over- or under-filled). A list of only zeros is
// accepted and gives a table of invalid entries.
bool build_code_table(const uint8_t* lengths, unsigned symbol_count, unsigned main_bits,
                      uint32_t* entries);

// A code of one symbol that takes no bits; a symbol not below symbol_count gives invalid
// entries.
void build_single_symbol_table(uint32_t symbol, unsigned symbol_count, unsigned main_bits,
                               uint32_t* entries);

// Reads a pre-code or position-code length list (5-bit count, 3-bit lengths with a unary
// extension, for the pre-code a 2-bit run of zeros after the third length) and builds its table.
// False for an inconsistent list.
template <unsigned MAIN_BITS, unsigned SYMBOLS>
bool read_small_code(BitReader& bits, CodeTable<MAIN_BITS, SYMBOLS>& table, bool has_gap);

// Reads the 510 literal/length lengths, written in the pre-code, and builds their table.
bool read_litlen_code(BitReader& bits, const PrecodeTable& precode, LitlenTable& table);

}  // namespace roriza
