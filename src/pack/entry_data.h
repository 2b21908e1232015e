// The data of one entry as the packer writes it: compressed by the chosen method, or stored
// when the method is 0 or compression would not make the data smaller.
#pragma once

#include <cstdint>
#include <vector>

namespace roriza {

void encode_entry_data(const std::vector<uint8_t>& bytes, int method, uint8_t& pack_method,
                       std::vector<uint8_t>& data);

}  // namespace roriza
