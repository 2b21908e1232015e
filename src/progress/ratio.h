// ratio_permille: the rounded ratio of two sizes in thousandths, which the percentage indicator,
// the listing and the summary share. Both routines take the sizes as the signed 32-bit values the
// headers hold and never divide by zero.
#pragma once

#include <cstdint>

namespace roriza {

// part / whole in thousandths, rounded half up; the low 16 bits of the quotient; 0 for whole 0.
uint16_t ratio_permille(int32_t part, int32_t whole);
// The same ratio before it is cut to 16 bits: what the listing and the summary show, so that a
// ratio of 65.536 or more is shown as it is rather than wrapped (a negative quotient keeps its
// low 16 bits).
uint32_t ratio_permille_wide(int32_t part, int32_t whole);

}  // namespace roriza
