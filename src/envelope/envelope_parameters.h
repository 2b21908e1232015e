// The fixed values of the envelope digest, the keyed block transform and the text scrambling,
// in one place for the verifier and the sealer. They are part of the sealed format: an envelope
// verifies only with the values it was sealed with, so none of them may ever change.
#pragma once

#include <bit>
#include <cstdint>

namespace roriza {

// The 32-bit constants were drawn once by make_parameters.py (splitmix64 seeded with "RORIZA-E")
// and pasted here; the small counts and bit positions below them were chosen by hand.

// Start values of the digest's mixing words S0, S1, S2 (S3 starts as a CRC-32 register).
inline constexpr uint32_t DIGEST_START_WORDS[3] = {0xB8813D58u, 0x263200F4u, 0x15298E39u};
// Where the input byte enters the multiplier of S1: bits 19 to 26, above the low byte of S0
// that the table step has just mixed.
inline constexpr unsigned DIGEST_BYTE_SHIFT = 19;
// Added to S1 after its multiplication, so that a zero S1 does not stay zero.
inline constexpr uint32_t DIGEST_ADDEND = 0x7CAFF60Cu;

// Rounds of digest_finish. Each round feeds every mixing word into another, so after two rounds
// each word depends on all three; eight give every output bit a long table chain.
inline constexpr unsigned FINISH_ROUNDS = 8;
// Per byte position of a four-step chain, the factor of the round index ORed into the byte fed;
// it makes the rounds differ. The largest product, 7 x 29, fits in a byte.
inline constexpr uint32_t FINISH_INDEX_FACTORS[4] = {29, 17, 23, 11};
static_assert((FINISH_ROUNDS - 1) * 29 <= 0xFF);

// Rounds of the block transform. A round changes one of the eight block words, chosen by the
// key; 128 rounds change each word sixteen times on average, and a word is left untouched with
// a probability below one in ten million.
inline constexpr unsigned TRANSFORM_ROUNDS = 128;

// The odd multiplier of the round word in round i: an odd base plus i times an even step.
inline constexpr uint32_t ROUND_MULTIPLIER_BASE = 0xE60A6DABu;
inline constexpr uint32_t ROUND_MULTIPLIER_STEP = 0x77DDAA18u;
static_assert(ROUND_MULTIPLIER_BASE % 2 == 1 && ROUND_MULTIPLIER_STEP % 2 == 0);
constexpr uint32_t round_multiplier(uint32_t i) {
  return ROUND_MULTIPLIER_BASE + i * ROUND_MULTIPLIER_STEP;
}

// The two key words mixed into the round word: the first shifted right, the second shifted left.
// Over any sixteen consecutive rounds the index pair takes all sixteen values.
constexpr unsigned first_key_index(uint32_t i) {
  return i & 3;
}
constexpr unsigned first_key_shift(uint32_t i) {
  return (7 * i + 3) & 31;
}
constexpr unsigned second_key_index(uint32_t i) {
  return (i >> 2) & 3;
}
constexpr unsigned second_key_shift(uint32_t i) {
  return (13 * i + 5) & 31;
}

// Lowest bit of each round field in the round word: the operation (3 bits), the destination
// (3 bits) and the two operand indices (4 bits each); the four fields do not overlap.
inline constexpr unsigned OP_FIELD_POSITION = 29;
inline constexpr unsigned DEST_FIELD_POSITION = 3;
inline constexpr unsigned FIRST_OPERAND_POSITION = 22;
inline constexpr unsigned SECOND_OPERAND_POSITION = 11;

// Sixteen bytes read as eight little-endian 16-bit words; a nibble of the word of the round's
// operation perturbs the first operand, a nibble of the word of its destination the second.
inline constexpr uint8_t ENVELOPE_TABLE[16] = {0x20, 0xA4, 0x3F, 0xDD, 0xA6, 0x80, 0x1B, 0x74,
                                               0x82, 0x8A, 0x69, 0xF6, 0x11, 0xC9, 0x58, 0xD4};
inline constexpr unsigned FIRST_OPERAND_NIBBLE = 1;   // bits 4 to 7 of the table word
inline constexpr unsigned SECOND_OPERAND_NIBBLE = 2;  // bits 8 to 11 of the table word

// Places 12 to 15 of the transform's working array: fixed operands beside the key's four words.
inline constexpr uint32_t ENVELOPE_WORDS[4] = {0x59AD559Eu, 0x8A04FB78u, 0x200E1EE6u, 0x1C473EBCu};

// Operation 2 rotates by an odd count from 1 to 31, never by 0.
constexpr unsigned rotate_amount(unsigned s1, unsigned s2) {
  return ((s1 * 5 + s2 * 3) & 31) | 1;
}
// Operations 5 and 6 add or subtract an 8-bit amount made of both operand indices.
constexpr uint32_t step_amount(unsigned s1, unsigned s2) {
  return ((s1 << 4) | s2) ^ 0x5Bu;
}
// Operation 7: the odd multiplier made from the first operand word, the index (8 to 15) of the
// fixed or key word it adds, and the mask that keeps its last multiplier odd.
inline constexpr uint32_t OP7_MULTIPLIER_XOR = 0xE43D7813u;
constexpr uint32_t op7_multiplier(uint32_t w) {
  return (std::rotl(w, 11) ^ OP7_MULTIPLIER_XOR) | 1;
}
constexpr unsigned op7_index(unsigned s1, unsigned s2) {
  return 8 + ((s1 ^ (s2 >> 1)) & 7);
}
inline constexpr uint32_t ENVELOPE_MASK = 0xC17EB175u;
static_assert(ENVELOPE_MASK % 2 == 1);

// ORed into every key byte of the text scrambling: no key byte is zero, so no text byte is
// stored in the clear.
inline constexpr uint8_t TEXT_KEY_MASK = 0x08;

}  // namespace roriza
