#include "pack/entry_data.h"

namespace roriza {

void encode_entry_data(const std::vector<uint8_t>& bytes, int method, uint8_t& pack_method,
                       std::vector<uint8_t>& data) {
  (void)method;
  pack_method = 0;
  data = bytes;
}

}  // namespace roriza
