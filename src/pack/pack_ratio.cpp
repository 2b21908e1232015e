#include "pack/pack_ratio.h"

#include <cstdio>

namespace roriza {

std::string format_ratio(uint64_t part, uint64_t whole) {
  if (whole == 0) return "0.000";
  // Sizes this large lose nothing that shows in three decimals when both are scaled down.
  while (part > UINT64_MAX / 2000 || whole > UINT64_MAX / 2) {
    part >>= 1;
    whole >>= 1;
  }
  if (whole == 0) return "0.000";
  uint64_t permille = (part * 1000 + whole / 2) / whole;
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(permille / 1000),
                static_cast<unsigned long long>(permille % 1000));
  return text;
}

}  // namespace roriza
