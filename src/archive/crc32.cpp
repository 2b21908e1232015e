// Slicing-by-8: eight tables let the block update fold eight bytes per step with independent
// lookups. Table 0 is crc_lookup itself; table k holds the effect of a byte followed by k zero
// bytes, so a 64-bit word is folded with one xor of eight lookups. build_crc_table also decides
// once whether the block update uses carry-less multiplication instead, and of which width.
#include "archive/crc32.h"

#include <cstring>

#include "archive/crc32_fold.h"

namespace roriza {

uint32_t crc_lookup[256];

namespace {
uint32_t slice_tables[8][256];
enum class Method { slicing, folding, wide_folding } method = Method::slicing;
}  // namespace

void build_crc_table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    crc_lookup[i] = v;
    slice_tables[0][i] = v;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t prev = slice_tables[k - 1][i];
      slice_tables[k][i] = (prev >> 8) ^ crc_lookup[prev & 0xFF];
    }
  }
  method = crc_wide_folding_supported() ? Method::wide_folding
           : crc_folding_supported()    ? Method::folding
                                        : Method::slicing;
}

void crc_update_slicing(uint32_t& crc_register, const uint8_t* data, size_t count) {
  uint32_t reg = crc_register;
  while (count >= 8) {
    uint32_t lo;
    uint32_t hi;
    std::memcpy(&lo, data, 4);
    std::memcpy(&hi, data + 4, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    lo = __builtin_bswap32(lo);
    hi = __builtin_bswap32(hi);
#endif
    lo ^= reg;
    reg = slice_tables[7][lo & 0xFF] ^ slice_tables[6][(lo >> 8) & 0xFF] ^
          slice_tables[5][(lo >> 16) & 0xFF] ^ slice_tables[4][lo >> 24] ^
          slice_tables[3][hi & 0xFF] ^ slice_tables[2][(hi >> 8) & 0xFF] ^
          slice_tables[1][(hi >> 16) & 0xFF] ^ slice_tables[0][hi >> 24];
    data += 8;
    count -= 8;
  }
  while (count-- > 0) reg = crc_step(reg, *data++);
  crc_register = reg;
}

void crc_update_block(uint32_t& crc_register, const uint8_t* data, size_t count) {
  switch (method) {
    case Method::wide_folding:
      crc_update_wide_folding(crc_register, data, count);
      break;
    case Method::folding:
      crc_update_folding(crc_register, data, count);
      break;
    case Method::slicing:
      crc_update_slicing(crc_register, data, count);
      break;
  }
}

}  // namespace roriza
