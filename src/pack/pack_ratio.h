// The ratio the packer reports: bytes out per byte in, in thousandths, as "0.512"; totals of a
// whole run may pass 4 GiB, so it is taken over 64-bit counts.
#pragma once

#include <cstdint>
#include <string>

namespace roriza {

// "N.NNN" for part / whole rounded to thousandths; "0.000" when whole is 0.
std::string format_ratio(uint64_t part, uint64_t whole);

}  // namespace roriza
