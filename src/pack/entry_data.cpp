/*
 * Compresses the bytes, then keeps whichever form is shorter, along with the method that marks it.
 */
#include "pack/entry_data.h"

#include "pack/compressor.h"

namespace roriza {

void encode_entry_data(const std::vector<uint8_t>& bytes, int method, uint8_t& pack_method,
                       std::vector<uint8_t>& data) {
  if (method > 0 && !bytes.empty()) {
    std::vector<uint8_t> packed = compress_data(bytes.data(), bytes.size(), method);
    // A tie is stored: 100 bytes packed to 100 leave method 0.
    if (packed.size() < bytes.size()) {
      pack_method = static_cast<uint8_t>(method);
      data = std::move(packed);
      return;
    }
  }
  pack_method = 0;
  data = bytes;
}

}  // namespace roriza
