#include "envelope/envelope_transform.h"

#include <bit>

#include "archive/format.h"

namespace roriza {

namespace {

// What one round does: operation, destination (0 to 7) and two operand indices (0 to 15, never
// the destination). They depend only on the key and the round index, not on the block.
struct RoundFields {
  unsigned op;
  unsigned d;
  unsigned s1;
  unsigned s2;
};

uint16_t table_word(unsigned index) {
  return get_le16(ENVELOPE_TABLE + 2 * index);
}

// Advances the round word by round i and takes the round's fields from it.
RoundFields next_round(uint32_t& x, const uint32_t key[4], uint32_t i) {
  x = std::rotr(x, static_cast<int>(i & 31));
  x *= round_multiplier(i);
  x ^= key[first_key_index(i)] >> first_key_shift(i);
  x ^= key[second_key_index(i)] << second_key_shift(i);
  x = crc_step(x, static_cast<uint8_t>(i));
  RoundFields f;
  f.op = (x >> OP_FIELD_POSITION) & 7;
  f.d = (x >> DEST_FIELD_POSITION) & 7;
  f.s1 = (x >> FIRST_OPERAND_POSITION) & 15;
  f.s2 = (x >> SECOND_OPERAND_POSITION) & 15;
  f.s1 ^= (table_word(f.op) >> (4 * FIRST_OPERAND_NIBBLE)) & 15;
  f.s2 ^= (table_word(f.d) >> (4 * SECOND_OPERAND_NIBBLE)) & 15;
  if (f.s1 == f.d) f.s1 = (f.s1 + 1) & 15;
  if (f.s2 == f.d) f.s2 = (f.s2 + 1) & 15;
  return f;
}

// Four table steps fed with the bytes of v from the lowest up.
uint32_t crc_chain(uint32_t x, uint32_t v) {
  for (int k = 0; k < 4; ++k) x = crc_step(x, static_cast<uint8_t>(v >> (8 * k)));
  return x;
}

// The top bytes of the 256 table entries are all different, so a table step can be undone:
// the top byte of its result names the entry, and the entry gives back the shifted-out byte.
struct StepInverse {
  uint8_t entry_of_top_byte[256];
  StepInverse() {
    for (unsigned i = 0; i < 256; ++i)
      entry_of_top_byte[crc_lookup[i] >> 24] = static_cast<uint8_t>(i);
  }
  uint32_t step_back(uint32_t x, uint8_t b) const {
    uint8_t entry = entry_of_top_byte[x >> 24];
    return (x ^ crc_lookup[entry]) << 8 | static_cast<uint8_t>(entry ^ b);
  }
  uint32_t chain_back(uint32_t x, uint32_t v) const {
    for (int k = 3; k >= 0; --k) x = step_back(x, static_cast<uint8_t>(v >> (8 * k)));
    return x;
  }
};

// The multiplicative inverse of an odd number modulo 2^32 (Newton's iteration).
uint32_t inverse_of_odd(uint32_t a) {
  uint32_t x = a;  // correct to 3 bits
  for (int k = 0; k < 4; ++k) x *= 2 - a * x;
  return x;
}

void apply(const RoundFields& f, uint32_t w[16]) {
  uint32_t& t = w[f.d];
  const uint32_t a = w[f.s1];
  const uint32_t b = w[f.s2];
  switch (f.op) {
    case 0:
      t += a - b;
      break;
    case 1:
      t *= (a ^ b) | 1;
      break;
    case 2:
      t = std::rotl(t, static_cast<int>(rotate_amount(f.s1, f.s2)));
      break;
    case 3:
      t = crc_chain(t, a) ^ b;
      break;
    case 4:
      t = crc_chain(t, a ^ b);
      break;
    case 5:
      t += step_amount(f.s1, f.s2);
      break;
    case 6:
      t -= step_amount(f.s1, f.s2);
      break;
    default:
      t *= op7_multiplier(a);
      t += w[op7_index(f.s1, f.s2)];
      t *= (a & b) | ENVELOPE_MASK;
      break;
  }
}

void apply_back(const RoundFields& f, const StepInverse& inverse, uint32_t w[16]) {
  uint32_t& t = w[f.d];
  const uint32_t a = w[f.s1];
  const uint32_t b = w[f.s2];
  switch (f.op) {
    case 0:
      t -= a - b;
      break;
    case 1:
      t *= inverse_of_odd((a ^ b) | 1);
      break;
    case 2:
      t = std::rotr(t, static_cast<int>(rotate_amount(f.s1, f.s2)));
      break;
    case 3:
      t = inverse.chain_back(t ^ b, a);
      break;
    case 4:
      t = inverse.chain_back(t, a ^ b);
      break;
    case 5:
      t -= step_amount(f.s1, f.s2);
      break;
    case 6:
      t += step_amount(f.s1, f.s2);
      break;
    default:
      t *= inverse_of_odd((a & b) | ENVELOPE_MASK);
      t -= w[op7_index(f.s1, f.s2)];
      t *= inverse_of_odd(op7_multiplier(a));
      break;
  }
}

// The working array: the block's words, the key's words, the fixed words.
void load(const EnvelopeDigest& key, const uint8_t* block, uint32_t w[16]) {
  for (int k = 0; k < 8; ++k) w[k] = get_le32(block + 4 * k);
  for (int k = 0; k < 4; ++k) {
    w[8 + k] = key.s[k];
    w[12 + k] = ENVELOPE_WORDS[k];
  }
}

void store(const uint32_t w[16], uint8_t* block) {
  for (int k = 0; k < 8; ++k) put_le32(block + 4 * k, w[k]);
}

uint32_t start_round_word(const EnvelopeDigest& key) {
  return key.s[0] + key.s[1] + key.s[2] + key.s[3];
}

}  // namespace

void transform_envelope_block(const EnvelopeDigest& key, uint8_t block[SIGNER_BLOCK_SIZE]) {
  uint32_t w[16];
  load(key, block, w);
  uint32_t x = start_round_word(key);
  for (uint32_t i = 0; i < TRANSFORM_ROUNDS; ++i) apply(next_round(x, key.s, i), w);
  store(w, block);
}

void untransform_envelope_block(const EnvelopeDigest& key, uint8_t block[SIGNER_BLOCK_SIZE]) {
  RoundFields rounds[TRANSFORM_ROUNDS];
  uint32_t x = start_round_word(key);
  for (uint32_t i = 0; i < TRANSFORM_ROUNDS; ++i) rounds[i] = next_round(x, key.s, i);
  const StepInverse inverse;
  uint32_t w[16];
  load(key, block, w);
  for (uint32_t i = TRANSFORM_ROUNDS; i-- > 0;) apply_back(rounds[i], inverse, w);
  store(w, block);
}

}  // namespace roriza
