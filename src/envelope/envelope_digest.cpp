/*
 * Updates fold the data bytes one by one into four words; finishing mixes the first three and
 * complements the fourth in place, so it must run once, between the last update and digest_bytes.
 */
#include "envelope/envelope_digest.h"

#include "archive/format.h"

namespace roriza {

void digest_update_block(EnvelopeDigest& digest, const uint8_t* data, size_t count) {
  uint32_t s0 = digest.s[0];
  uint32_t s1 = digest.s[1];
  uint32_t s2 = digest.s[2];
  uint16_t s2_low = static_cast<uint16_t>(s2);
  uint32_t s3 = digest.s[3];
  const uint8_t* end = data + count;
  while (data != end) digest_detail::update(s0, s1, s2, s2_low, s3, *data++);
  digest.s[0] = s0;
  digest.s[1] = s1;
  digest.s[2] = s2;
  digest.s[3] = s3;
}

namespace {

// Four table steps fed with the bytes of `v` from the highest down, each ORed with its factor
// times the round index.
uint32_t finish_chain(uint32_t x, uint32_t v, uint32_t round) {
  for (int k = 0; k < 4; ++k) {
    uint32_t byte = (v >> (8 * (3 - k))) & 0xFFu;
    // The product is formed before the OR, and the cast keeps the low 8 bits; in round 0 the byte
    // goes in unchanged.
    x = crc_step(x, static_cast<uint8_t>(byte | FINISH_INDEX_FACTORS[k] * round));
  }
  return x;
}

}  // namespace

void digest_finish(EnvelopeDigest& digest) {
  uint32_t a = digest.s[0];
  uint32_t b = digest.s[1];
  uint32_t d = digest.s[2];
  for (uint32_t r = 0; r < FINISH_ROUNDS; ++r) {
    // The order matters: b is stepped with the new a, and d with the sum of the new a and b,
    // modulo 2^32.
    a = finish_chain(a, b, r);
    b = finish_chain(b, d, r);
    d = finish_chain(d, a + b, r);
  }
  digest.s[0] = a;
  digest.s[1] = b;
  digest.s[2] = d;
  digest.s[3] = ~digest.s[3];
}

void digest_bytes(const EnvelopeDigest& digest, uint8_t out[DIGEST_SIZE]) {
  for (int k = 0; k < 4; ++k) put_le32(out + 4 * k, digest.s[k]);
}

}  // namespace roriza
