// The byte comparison the match finders share: how far two places in the data agree, eight
// bytes at a time. Both places must have `max` readable bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace roriza {

// Bytes in common at a and b, counted from `from` (which must already agree) up to max.
inline unsigned common_length(const uint8_t* a, const uint8_t* b, unsigned from, unsigned max) {
  unsigned n = from;
  while (n + 8 <= max) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
#else
      return n + static_cast<unsigned>(__builtin_clzll(x ^ y)) / 8;
#endif
    }
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

}  // namespace roriza
