// Blocks of the compressed format: a 16-bit symbol count, the pre-code, literal/length and
// position code-length lists, then the symbols. A plan holds a block's code lengths and its exact
// size in bits, so that block boundaries can be chosen by comparing sizes before anything is
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "encode/bit_writer.h"

namespace roriza {

// One symbol of the parse: a literal (symbol 0-255) or a match (symbol 256-509 for lengths 3 to
// 256) with its position, distance - 1.
struct LzItem {
  uint16_t symbol;
  uint16_t position;
};

inline LzItem literal_item(uint8_t byte) {
  return LzItem{byte, 0};
}
inline LzItem match_item(unsigned length, unsigned distance) {
  return LzItem{static_cast<uint16_t>(length + 253), static_cast<uint16_t>(distance - 1)};
}
inline unsigned item_length(LzItem item) {
  return item.symbol < 256 ? 1 : item.symbol - 253u;
}

// Position symbol of a position value: 0 for 0, else its bit length (1 to 15); the symbol carries
// (symbol - 1) extra bits.
inline unsigned position_symbol(unsigned position) {
  // The bit length of 2 * position + 1, less one: no test for 0 (position is below 2^31).
  return 31u - static_cast<unsigned>(__builtin_clz(2 * position + 1));
}

struct BlockPlan {
  uint8_t litlen_lengths[LITLEN_SYMBOLS];
  uint8_t position_lengths[POSITION_SYMBOLS];
  uint8_t precode_lengths[PRECODE_SYMBOLS];
  // A code of fewer than two used symbols is written as one symbol taking no bits.
  int litlen_single;  // the symbol, or -1 for a real code
  int position_single;
  int precode_single;
  // The literal/length list as pre-code symbols; runs carry their count in `run_extra`.
  uint16_t run_count;
  uint8_t run_symbol[LITLEN_SYMBOLS];
  uint16_t run_extra[LITLEN_SYMBOLS];
  uint64_t header_bits;
  uint64_t total_bits;
};

// How often each symbol occurs in a run of items, and the position extra bits they carry.
struct SymbolCounts {
  uint32_t litlen[LITLEN_SYMBOLS];
  uint32_t position[POSITION_SYMBOLS];
  uint64_t extra_bits;
};

// The counts of items[0, count).
void count_symbols(const LzItem* items, size_t count, SymbolCounts& counts);
// counts = a + b.
void add_counts(const SymbolCounts& a, const SymbolCounts& b, SymbolCounts& counts);
// counts = a - b, where b counts a part of what a counts.
void subtract_counts(const SymbolCounts& a, const SymbolCounts& b, SymbolCounts& counts);
// A quick estimate of the bits of a block with these counts, for ranking ways to cut items
// into blocks: the symbols at their entropy, the extra bits, and a few bits of code-length
// list for each symbol used. plan_counts gives the exact size.
double estimate_bits(const SymbolCounts& counts);
// Plans a block of 1 to MAX_BLOCK_SYMBOLS items with these counts.
void plan_counts(const SymbolCounts& counts, BlockPlan& plan);
// Plans a block of 1 to MAX_BLOCK_SYMBOLS items.
void plan_block(const LzItem* items, size_t count, BlockPlan& plan);
// Writes the planned block.
void write_block(const LzItem* items, size_t count, const BlockPlan& plan, BitWriter& out);

}  // namespace roriza
