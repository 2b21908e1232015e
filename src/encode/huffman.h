// Code lengths for the compressor's prefix codes: Huffman lengths limited to a maximum, and the
// canonical code values the decoder derives from them (shorter codes first, then by symbol).
#pragma once

#include <cstdint>

namespace roriza {

// Fills lengths[0..n-1] for the frequencies freq[0..n-1]; unused symbols get 0. With fewer than
// two used symbols every length is 0 (the format writes such a code as a single symbol). The
// lengths form a complete prefix code otherwise, none longer than max_length. Returns the number
// of used symbols.
unsigned build_code_lengths(const uint32_t* freq, unsigned n, unsigned max_length,
                            uint8_t* lengths);

// Canonical codes of lengths[0..n-1], each in the low lengths[i] bits of codes[i].
void assign_canonical_codes(const uint8_t* lengths, unsigned n, uint16_t* codes);

}  // namespace roriza
