// EnvelopeDigest: the 16-byte digest of the envelope check, three mixing words and a plain
// CRC-32 register. One byte costs three table steps, a multiplication and two 16-bit rotations;
// the block form keeps the state in registers across a whole buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "archive/crc32.h"
#include "envelope/envelope_parameters.h"

namespace roriza {

inline constexpr size_t DIGEST_SIZE = 16;

// S0 to S2 mix, S3 runs a CRC-32 register over the bytes. As 16 bytes it is S0..S3, each
// little-endian.
struct EnvelopeDigest {
  uint32_t s[4] = {};
};

inline void digest_init(EnvelopeDigest& digest) {
  digest.s[0] = DIGEST_START_WORDS[0];
  digest.s[1] = DIGEST_START_WORDS[1];
  digest.s[2] = DIGEST_START_WORDS[2];
  digest.s[3] = CRC_START;
}

namespace digest_detail {

// The rotated high half moves left by one bit and the low half right by one; the bit leaving
// each half enters the other. `n` is the input byte modulo 16.
inline uint32_t cross_halves(uint32_t t, unsigned n) {
  uint16_t h1 = std::rotl(static_cast<uint16_t>(t >> 16), static_cast<int>(n));
  uint16_t low = static_cast<uint16_t>(t);
  uint32_t h2 = (static_cast<uint32_t>(h1) << 1 | (low & 1u)) & 0xFFFFu;
  uint16_t l2 = static_cast<uint16_t>((h1 & 0x8000u) | (low >> 1));
  uint16_t l3 = std::rotr(l2, static_cast<int>(n));
  return h2 << 16 | l3;
}

inline void update(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3, uint8_t c) {
  s3 = crc_step(s3, c);
  s0 = crc_step(s0 ^ s1, static_cast<uint8_t>(c ^ s2));
  s1 = s1 * (s0 | static_cast<uint32_t>(c) << DIGEST_BYTE_SHIFT | 1u) + DIGEST_ADDEND;
  s2 += s0;
  uint32_t t = crc_step(s1, static_cast<uint8_t>(s0)) + s2;
  s2 = cross_halves(t, c & 15u);
}

}  // namespace digest_detail

// Folds one byte in; a character passed as a signed value counts by its low 8 bits.
inline void digest_update(EnvelopeDigest& digest, uint8_t c) {
  digest_detail::update(digest.s[0], digest.s[1], digest.s[2], digest.s[3], c);
}

// Folds `count` bytes in, the same as digest_update byte by byte.
void digest_update_block(EnvelopeDigest& digest, const uint8_t* data, size_t count);

// Mixes the three words through FINISH_ROUNDS rounds of table chains and complements S3, which
// is then the standard CRC-32 of the bytes. A second finish mixes again and gives S3 back.
void digest_finish(EnvelopeDigest& digest);

// The 16-byte form: S0 to S3, each little-endian.
void digest_bytes(const EnvelopeDigest& digest, uint8_t out[DIGEST_SIZE]);

}  // namespace roriza
