// The compressor of the packer: writes the static-Huffman LZ77 format that the window decoder
// reads. Method 1 compresses best (optimal parse, chosen block boundaries), 3 fastest, 2 between;
// every output decodes to exactly the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roriza {

// The compressed stream of data[0, size), ending in the byte that holds its last code bit.
// Methods outside 1 to 3 are taken as the nearest of them.
std::vector<uint8_t> compress_data(const uint8_t* data, size_t size, int method);

}  // namespace roriza
