// Table building and the length-list formats of a block header.
//
// Codes are canonical, most significant bit first: shorter codes take the smaller values, and
// within one length codes go out in increasing symbol order. Working with codes left-aligned in
// 16 bits, a complete code's lengths sum to exactly 2^16 code points.
#include "decode/code_tables.h"

#include <cstring>

namespace roriza {

namespace {

constexpr SymbolMeanings make_meanings() {
  SymbolMeanings m{};
  for (uint32_t s = 0; s < PRECODE_SYMBOLS; ++s) m.precode[s] = s << 16;
  for (uint32_t s = 0; s < LITLEN_SYMBOLS; ++s)
    m.litlen[s] =
        s < 256 ? (s << 16) | ENTRY_LITERAL : (s - (LITLEN_SYMBOLS - MAX_MATCH_LENGTH - 1)) << 16;
  m.position[0] = 0;
  for (uint32_t j = 1; j < POSITION_SYMBOLS; ++j) m.position[j] = ((1u << (j - 1)) << 16) | (j - 1);
  return m;
}

}  // namespace

constexpr SymbolMeanings symbol_meanings = make_meanings();

namespace {

// The entry of a symbol whose code is `code`, `len` bits long.
inline uint32_t make_entry(uint32_t meaning, unsigned len, uint32_t code, EntryForm form) {
  if (form == EntryForm::symbol) return meaning + len;
  const unsigned extra = meaning & 0xFF;
  const unsigned taken = len + extra;
  const uint32_t value = (entry_value(meaning) - (code << extra)) & 0xFFFFu;
  return value << 16 | (63u - taken) << 8 | taken;
}

// Stores `entry` n times from p on, four at a time where n allows.
inline void fill_entries(uint32_t* p, size_t n, uint32_t entry) {
  if (n >= 4) {
    const uint32_t four[4] = {entry, entry, entry, entry};
    for (size_t i = 0; i < n; i += 4) std::memcpy(p + i, four, sizeof four);
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = entry;
  }
}

}  // namespace

// The symbols are taken in code order (by length, then by symbol), so the codes fill the
// table front to back: those up to main_bits long make the main entries one range after the
// other, the longer ones then each main entry left, one subtable at a time. Nothing is stored
// twice and nothing needs clearing first.
bool build_code_table(const uint8_t* lengths, unsigned symbol_count, unsigned main_bits,
                      const uint32_t* meanings, EntryForm form, uint32_t* entries) {
  const unsigned sub_bits = MAX_CODE_BITS - main_bits;
  const size_t main_size = size_t{1} << main_bits;

  uint32_t number[MAX_CODE_BITS + 1] = {};
  for (unsigned s = 0; s < symbol_count; ++s) {
    if (lengths[s] > MAX_CODE_BITS) return false;
    ++number[lengths[s]];
  }
  // Sum in 32 bits, so that an over-full list cannot wrap around to look complete.
  uint32_t sum = 0;
  for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) sum += number[len] << (MAX_CODE_BITS - len);
  if (sum == 0) {
    // No symbol at all: accepted, since a block without matches never uses its position code,
    // but any lookup is refused.
    for (size_t i = 0; i < main_size; ++i) entries[i] = ENTRY_INVALID;
    return true;
  }
  if (sum != (uint32_t{1} << MAX_CODE_BITS)) return false;

  // The symbols sorted by code length, each length's in increasing order.
  uint16_t first_of[MAX_CODE_BITS + 2];
  first_of[1] = 0;
  for (unsigned len = 1; len <= MAX_CODE_BITS; ++len)
    first_of[len + 1] = static_cast<uint16_t>(first_of[len] + number[len]);
  uint16_t sorted[LITLEN_SYMBOLS];
  uint16_t place[MAX_CODE_BITS + 1];
  std::memcpy(place, first_of, sizeof place);
  for (unsigned s = 0; s < symbol_count; ++s)
    if (lengths[s] != 0) sorted[place[lengths[s]]++] = static_cast<uint16_t>(s);

  size_t at = 0;  // the next main entry
  unsigned len = 1;
  unsigned k = 0;  // index into sorted
  for (; len <= main_bits; ++len) {
    const size_t n = size_t{1} << (main_bits - len);
    for (unsigned end = first_of[len + 1]; k < end; ++k, at += n)
      fill_entries(entries + at, n,
                   make_entry(meanings[sorted[k]], len,
                              static_cast<uint32_t>(at >> (main_bits - len)), form));
  }
  // Codes past main_bits: `code` counts in the 16-bit code space from where the short ones end.
  uint32_t code = static_cast<uint32_t>(at) << sub_bits;
  size_t slot = main_size;  // the main entry whose subtable is being filled, none yet
  size_t subtable = main_size - (size_t{1} << sub_bits);
  for (; len <= MAX_CODE_BITS; ++len) {
    const size_t n = size_t{1} << (MAX_CODE_BITS - len);
    for (unsigned end = first_of[len + 1]; k < end; ++k, code += static_cast<uint32_t>(n)) {
      if ((code >> sub_bits) != slot) {
        slot = code >> sub_bits;
        subtable += size_t{1} << sub_bits;
        entries[slot] = ENTRY_LINK | static_cast<uint32_t>(subtable << 16);
      }
      fill_entries(entries + subtable + (code & ((1u << sub_bits) - 1)), n,
                   make_entry(meanings[sorted[k]], len, code >> (MAX_CODE_BITS - len), form));
    }
  }
  return true;
}

void build_single_symbol_table(uint32_t symbol, unsigned symbol_count, unsigned main_bits,
                               const uint32_t* meanings, EntryForm form, uint32_t* entries) {
  // Length 0: only a position's further bits are taken.
  uint32_t entry = symbol < symbol_count ? make_entry(meanings[symbol], 0, 0, form) : ENTRY_INVALID;
  const size_t main_size = size_t{1} << main_bits;
  for (size_t i = 0; i < main_size; ++i) entries[i] = entry;
}

template <unsigned MAIN_BITS, unsigned SYMBOLS>
bool read_small_code(BitReader& bits, CodeTable<MAIN_BITS, SYMBOLS>& table, bool has_gap,
                     const uint32_t* meanings, EntryForm form) {
  bits.refill();
  unsigned n = bits.take(5);
  if (n == 0) {
    build_single_symbol_table(bits.take(5), SYMBOLS, MAIN_BITS, meanings, form, table.entries);
    return true;
  }
  // Up to 31 lengths plus a gap of 3; those at SYMBOLS and beyond are read and ignored.
  uint8_t lengths[40] = {};
  unsigned i = 0;
  while (i < n) {
    bits.refill();
    unsigned len = bits.peek(3);
    if (len < 7) {
      bits.consume(3);
    } else {
      // 7 and more: one more for every 1 bit that follows, up to a 0 bit or 13 of them.
      uint32_t look = bits.peek16();
      for (int bit = 12; bit >= 0 && (look >> bit) & 1; --bit) ++len;
      bits.consume(len - 3);
    }
    lengths[i++] = static_cast<uint8_t>(len);
    if (has_gap && i == PRECODE_GAP_INDEX) i += bits.take(2);
  }
  return build_code_table(lengths, SYMBOLS, MAIN_BITS, meanings, form, table.entries);
}

template bool read_small_code(BitReader&, PrecodeTable&, bool, const uint32_t*, EntryForm);
template bool read_small_code(BitReader&, PositionTable&, bool, const uint32_t*, EntryForm);

bool read_litlen_code(BitReader& bits, const PrecodeTable& precode, LitlenTable& table) {
  bits.refill();
  unsigned n = bits.take(9);
  if (n == 0) {
    build_single_symbol_table(bits.take(9), LITLEN_SYMBOLS, LitlenTable::main_bits,
                              symbol_meanings.litlen, EntryForm::symbol, table.entries);
    return true;
  }
  uint8_t lengths[LITLEN_SYMBOLS] = {};
  unsigned i = 0;
  while (i < n) {
    bits.refill();
    uint32_t e = precode.lookup(bits.buffer);
    if (e == ENTRY_INVALID) return false;
    bits.consume(entry_bits(e));
    unsigned sym = entry_value(e);
    if (sym == 0) {
      i += 1;  // one zero; the list starts out all zero
    } else if (sym == 1) {
      i += 3 + bits.take(4);
    } else if (sym == 2) {
      i += 20 + bits.take(9);
    } else {
      if (i < LITLEN_SYMBOLS) lengths[i] = static_cast<uint8_t>(sym - 2);
      i += 1;
    }
  }
  // A count of 511, or a run of zeros, that reaches beyond the 510 places of the list is
  // nothing a well-formed stream holds.
  if (i > LITLEN_SYMBOLS) return false;
  return build_code_table(lengths, LITLEN_SYMBOLS, LitlenTable::main_bits, symbol_meanings.litlen,
                          EntryForm::symbol, table.entries);
}

}  // namespace roriza
