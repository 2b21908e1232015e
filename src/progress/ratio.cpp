#include "progress/ratio.h"

namespace roriza {

uint32_t ratio_permille_wide(int32_t part, int32_t whole) {
  uint32_t p = static_cast<uint32_t>(part);
  uint32_t w = static_cast<uint32_t>(whole);
  // Move up to three factors of ten onto the part, or onto the whole by division once the part
  // would overflow; the comparisons are those of signed 32-bit values.
  for (int i = 0; i < 3; ++i) {
    if (static_cast<int32_t>(p) > 214748364)
      w = static_cast<uint32_t>(static_cast<int32_t>(w) / 10);
    else
      p = p * 10u;
  }
  uint32_t half = w >> 1;
  int32_t sum = static_cast<int32_t>(p + half);
  if (sum < static_cast<int32_t>(p)) {
    p >>= 1;
    w >>= 1;
  }
  if (w == 0) return 0;
  // The division is done on the values as they stand, signed, as the ratio of two sizes.
  int64_t quotient = (static_cast<int64_t>(static_cast<int32_t>(p + (w >> 1)))) /
                     static_cast<int64_t>(static_cast<int32_t>(w));
  // A size of 2 GiB or more reads as negative and can make the quotient negative: that is no
  // ratio to show whole, so only its low 16 bits remain, as in the 16-bit ratio.
  if (quotient < 0) return static_cast<uint16_t>(quotient);
  return static_cast<uint32_t>(quotient);
}

uint16_t ratio_permille(int32_t part, int32_t whole) {
  return static_cast<uint16_t>(ratio_permille_wide(part, whole));
}

}  // namespace roriza
