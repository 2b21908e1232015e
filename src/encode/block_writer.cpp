// Block planning and writing. The literal/length lengths go out as pre-code symbols: 0 one zero,
// 1 a run of 3 to 18 zeros (4 extra bits), 2 a run of 20 to 531 zeros (9 extra bits), 3 to 18 a
// length of 1 to 16. Small-code lengths use 3 bits below 7 and, from 7 on, 111 followed by a 1
// for each step above 7 and a closing 0.
#include "encode/block_writer.h"

#include <cmath>
#include <cstring>

#include "encode/huffman.h"

namespace roriza {

namespace {

constexpr unsigned LITLEN_MAX_BITS = 16;
constexpr unsigned POSITION_MAX_BITS = 16;
constexpr unsigned PRECODE_MAX_BITS = 7;  // long pre-code lengths are costly to write

unsigned small_length_bits(unsigned len) {
  return len < 7 ? 3 : len - 3;
}

void put_small_length(BitWriter& out, unsigned len) {
  if (len < 7) {
    out.put(len, 3);
  } else {
    // 111, then (len - 7) ones, then a zero.
    out.put(7, 3);
    out.put(((1u << (len - 7)) - 1) << 1, len - 6);
  }
}

// Number of lengths a small-code list writes: up to its last non-zero one.
unsigned small_list_count(const uint8_t* lengths, unsigned n) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// Zeros the pre-code's gap field covers after the third length.
unsigned gap_zeros(const uint8_t* lengths, unsigned count) {
  unsigned z = 0;
  while (z < 3 && PRECODE_GAP_INDEX + z < count && lengths[PRECODE_GAP_INDEX + z] == 0) ++z;
  return z;
}

uint64_t small_code_bits(const uint8_t* lengths, unsigned n, bool gap, int single) {
  if (single >= 0) return 10;
  unsigned count = small_list_count(lengths, n);
  uint64_t bits = 5;
  for (unsigned i = 0; i < count; ++i) {
    bits += small_length_bits(lengths[i]);
    if (gap && i + 1 == PRECODE_GAP_INDEX) {
      bits += 2;
      i += gap_zeros(lengths, count);
    }
  }
  return bits;
}

void put_small_code(BitWriter& out, const uint8_t* lengths, unsigned n, bool gap, int single) {
  if (single >= 0) {
    out.put(0, 5);
    out.put(static_cast<uint32_t>(single), 5);
    return;
  }
  unsigned count = small_list_count(lengths, n);
  out.put(count, 5);
  for (unsigned i = 0; i < count; ++i) {
    put_small_length(out, lengths[i]);
    if (gap && i + 1 == PRECODE_GAP_INDEX) {
      unsigned z = gap_zeros(lengths, count);
      out.put(z, 2);
      i += z;
    }
  }
}

// log2(1 + i / 1024) for i = 0 to 1024: the fraction of the logarithm of a count, looked up by
// the ten bits below its leading one.
constexpr unsigned FRACTION_BITS = 10;
struct Log2Fractions {
  float of[(1u << FRACTION_BITS) + 1];
  Log2Fractions() {
    for (unsigned i = 0; i <= 1u << FRACTION_BITS; ++i)
      of[i] = std::log2(1.0f + static_cast<float>(i) / (1u << FRACTION_BITS));
  }
};

// log2(f) for f >= 1, exact below 2048 and within 0.0008 above (the fraction rounded).
inline float count_log2(uint32_t f, const Log2Fractions& table) {
  const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(f));
  const unsigned mask = (1u << FRACTION_BITS) - 1;
  const unsigned fraction =
      top > FRACTION_BITS ? (((f >> (top - FRACTION_BITS - 1)) + 1) >> 1) - (1u << FRACTION_BITS)
                          : (f << (FRACTION_BITS - top)) & mask;
  return static_cast<float>(top) + table.of[fraction];
}

// Bits of the symbols of one code at their entropy; `used` counts the symbols that occur. An
// absent symbol adds 0 * log2(1), which spares a test.
inline float entropy_bits(const uint32_t* freq, unsigned n, const Log2Fractions& table,
                          unsigned& used) {
  uint32_t total = 0;
  unsigned present = 0;
  float weighted = 0;  // the sum of f * log2(f)
  for (unsigned s = 0; s < n; ++s) {
    const uint32_t f = freq[s];
    present += f != 0;
    total += f;
    weighted += static_cast<float>(f) * count_log2(f | (f == 0), table);
  }
  used += present;
  return total > 0 ? static_cast<float>(total) * count_log2(total, table) - weighted : 0.0f;
}

// Builds the code lengths for the frequencies; a single symbol (or none: symbol 0) is marked as
// such, and all its lengths are 0. The code values come when the block is written: most plans
// only weigh a cut.
int make_code(const uint32_t* freq, unsigned n, unsigned max_bits, uint8_t* lengths) {
  unsigned used = build_code_lengths(freq, n, max_bits, lengths);
  if (used < 2) {
    for (unsigned s = 0; s < n; ++s)
      if (freq[s] != 0) return static_cast<int>(s);
    return 0;
  }
  return -1;
}

// The code values of the lengths, 0 for a code of a single symbol.
void code_values(const uint8_t* lengths, unsigned n, int single, uint16_t* codes) {
  std::memset(codes, 0, n * sizeof *codes);
  if (single < 0) assign_canonical_codes(lengths, n, codes);
}

}  // namespace

void count_symbols(const LzItem* items, size_t count, SymbolCounts& counts) {
  // Two tables taken in turn, so that a run of one symbol does not wait on its own count; the
  // position table's last entry takes the literals, which have no position.
  uint32_t litlen[2][LITLEN_SYMBOLS] = {};
  uint32_t position[2][POSITION_SYMBOLS + 1] = {};
  size_t i = 0;
  auto one = [&](LzItem item, int t) {
    ++litlen[t][item.symbol];
    // A literal's position is 0, of position symbol 0: it goes to the last entry instead.
    ++position[t][position_symbol(item.position) + (item.symbol < 256 ? POSITION_SYMBOLS : 0)];
  };
  for (; i + 2 <= count; i += 2) {
    one(items[i], 0);
    one(items[i + 1], 1);
  }
  if (i < count) one(items[i], 0);
  uint64_t extra_bits = 0;
  for (unsigned s = 0; s < LITLEN_SYMBOLS; ++s) counts.litlen[s] = litlen[0][s] + litlen[1][s];
  for (unsigned s = 0; s < POSITION_SYMBOLS; ++s) {
    counts.position[s] = position[0][s] + position[1][s];
    extra_bits += uint64_t{counts.position[s]} * (s > 1 ? s - 1 : 0);
  }
  counts.extra_bits = extra_bits;
}

void add_counts(const SymbolCounts& a, const SymbolCounts& b, SymbolCounts& counts) {
  for (unsigned s = 0; s < LITLEN_SYMBOLS; ++s) counts.litlen[s] = a.litlen[s] + b.litlen[s];
  for (unsigned s = 0; s < POSITION_SYMBOLS; ++s)
    counts.position[s] = a.position[s] + b.position[s];
  counts.extra_bits = a.extra_bits + b.extra_bits;
}

void subtract_counts(const SymbolCounts& a, const SymbolCounts& b, SymbolCounts& counts) {
  for (unsigned s = 0; s < LITLEN_SYMBOLS; ++s) counts.litlen[s] = a.litlen[s] - b.litlen[s];
  for (unsigned s = 0; s < POSITION_SYMBOLS; ++s)
    counts.position[s] = a.position[s] - b.position[s];
  counts.extra_bits = a.extra_bits - b.extra_bits;
}

double estimate_bits(const SymbolCounts& counts) {
  static const Log2Fractions table;
  unsigned used = 0;
  double bits = entropy_bits(counts.litlen, LITLEN_SYMBOLS, table, used);
  bits += entropy_bits(counts.position, POSITION_SYMBOLS, table, used);
  // A used symbol's code length costs about four bits in the block's lists.
  return bits + static_cast<double>(counts.extra_bits) + 4.0 * used;
}

void plan_block(const LzItem* items, size_t count, BlockPlan& plan) {
  SymbolCounts counts;
  count_symbols(items, count, counts);
  plan_counts(counts, plan);
}

void plan_counts(const SymbolCounts& counts, BlockPlan& plan) {
  const uint32_t* litlen_freq = counts.litlen;
  const uint32_t* position_freq = counts.position;
  const uint64_t extra_bits = counts.extra_bits;
  plan.litlen_single = make_code(litlen_freq, LITLEN_SYMBOLS, LITLEN_MAX_BITS, plan.litlen_lengths);
  plan.position_single =
      make_code(position_freq, POSITION_SYMBOLS, POSITION_MAX_BITS, plan.position_lengths);

  // The literal/length list as pre-code symbols.
  plan.run_count = 0;
  uint32_t precode_freq[PRECODE_SYMBOLS] = {};
  uint64_t run_extra_bits = 0;
  unsigned listed = 0;
  if (plan.litlen_single < 0) {
    listed = small_list_count(plan.litlen_lengths, LITLEN_SYMBOLS);
    unsigned i = 0;
    while (i < listed) {
      unsigned len = plan.litlen_lengths[i];
      uint8_t sym;
      uint16_t extra = 0;
      unsigned step = 1;
      if (len != 0) {
        sym = static_cast<uint8_t>(len + 2);
      } else {
        unsigned run = 1;
        while (i + run < listed && plan.litlen_lengths[i + run] == 0 && run < 531) ++run;
        if (run >= 20) {
          sym = 2;
          extra = static_cast<uint16_t>(run - 20);
          step = run;
          run_extra_bits += 9;
        } else if (run >= 3) {
          unsigned take = run > 18 ? 18 : run;  // a run of 19: 18 now, one zero next
          sym = 1;
          extra = static_cast<uint16_t>(take - 3);
          step = take;
          run_extra_bits += 4;
        } else {
          sym = 0;
        }
      }
      plan.run_symbol[plan.run_count] = sym;
      plan.run_extra[plan.run_count] = extra;
      ++plan.run_count;
      ++precode_freq[sym];
      i += step;
    }
  }
  plan.precode_single =
      make_code(precode_freq, PRECODE_SYMBOLS, PRECODE_MAX_BITS, plan.precode_lengths);

  uint64_t header = 16;
  header += small_code_bits(plan.precode_lengths, PRECODE_SYMBOLS, true, plan.precode_single);
  if (plan.litlen_single >= 0) {
    header += 18;
  } else {
    header += 9 + run_extra_bits;
    if (plan.precode_single < 0)
      for (unsigned r = 0; r < plan.run_count; ++r)
        header += plan.precode_lengths[plan.run_symbol[r]];
  }
  header += small_code_bits(plan.position_lengths, POSITION_SYMBOLS, false, plan.position_single);

  uint64_t data = extra_bits;
  if (plan.litlen_single < 0)
    for (unsigned s = 0; s < LITLEN_SYMBOLS; ++s)
      data += uint64_t{litlen_freq[s]} * plan.litlen_lengths[s];
  if (plan.position_single < 0)
    for (unsigned s = 0; s < POSITION_SYMBOLS; ++s)
      data += uint64_t{position_freq[s]} * plan.position_lengths[s];
  plan.header_bits = header;
  plan.total_bits = header + data;
}

void write_block(const LzItem* items, size_t count, const BlockPlan& plan, BitWriter& out) {
  // The codes as the items take them: a code of a single symbol writes no bits (its lengths
  // are 0). A literal's position field is empty, so that every item takes the same steps.
  uint16_t precode_code[PRECODE_SYMBOLS];
  uint16_t litlen_code[LITLEN_SYMBOLS];
  uint16_t position_code[POSITION_SYMBOLS];
  code_values(plan.precode_lengths, PRECODE_SYMBOLS, plan.precode_single, precode_code);
  code_values(plan.litlen_lengths, LITLEN_SYMBOLS, plan.litlen_single, litlen_code);
  code_values(plan.position_lengths, POSITION_SYMBOLS, plan.position_single, position_code);
  const uint8_t* litlen_length = plan.litlen_lengths;
  const uint8_t* position_length = plan.position_lengths;

  out.put(static_cast<uint32_t>(count & 0xFFFF), 16);  // 65536 is written as 0
  put_small_code(out, plan.precode_lengths, PRECODE_SYMBOLS, true, plan.precode_single);
  if (plan.litlen_single >= 0) {
    out.put(0, 9);
    out.put(static_cast<uint32_t>(plan.litlen_single), 9);
  } else {
    out.put(small_list_count(plan.litlen_lengths, LITLEN_SYMBOLS), 9);
    for (unsigned r = 0; r < plan.run_count; ++r) {
      unsigned sym = plan.run_symbol[r];
      out.put(precode_code[sym], plan.precode_lengths[sym]);
      if (sym == 1) out.put(plan.run_extra[r], 4);
      if (sym == 2) out.put(plan.run_extra[r], 9);
    }
  }
  put_small_code(out, plan.position_lengths, POSITION_SYMBOLS, false, plan.position_single);

  // Per position symbol, for literals (which carry position 0, of symbol 0) and for matches:
  // the symbol's code shifted above its extra bits, the mask of those bits, and the bits of
  // both. A literal's entries are empty, so that every item takes the same steps.
  struct PositionField {
    uint32_t code;
    uint32_t extra_mask;
    uint32_t bits;
  };
  PositionField fields[2][32] = {};
  for (unsigned j = 0; j < POSITION_SYMBOLS; ++j) {
    const unsigned extra = j - (j != 0);
    fields[1][j] = {uint32_t{position_code[j]} << extra, (1u << extra) - 1,
                    position_length[j] + extra};
  }

  // An item takes at most 16 bits of length code and 31 of position code and extra bits.
  BitWriter::RoomSpan room(out, count * 6);
  for (size_t i = 0; i < count; ++i) {
    const unsigned sym = items[i].symbol;
    const unsigned position = items[i].position;
    const PositionField& f = fields[sym >> 8][position_symbol(position)];
    // The symbol's code in front of the position's: one field of at most 47 bits, so that the
    // writer's state takes one step an item.
    room.add((uint64_t{litlen_code[sym]} << f.bits) | f.code | (position & f.extra_mask),
             litlen_length[sym] + f.bits);
    room.flush();
  }
}

}  // namespace roriza
