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
// each half enters the other, and the low half is then rotated right by n (the input byte
// modulo 16). The bit that enters the low half is bit 15 - n of the high half before its
// rotation, and the rotation back puts it at that same place, so the low half is found from t
// alone, beside the high half rather than after it.
inline uint16_t crossed_low_half(uint32_t t, unsigned n) {
  uint16_t shifted = static_cast<uint16_t>(static_cast<uint16_t>(t) >> 1);
  return static_cast<uint16_t>(std::rotr(shifted, static_cast<int>(n)) |
                               ((t >> 16) & (0x8000u >> n)));
}
inline uint32_t crossed_high_half(uint32_t t, unsigned n) {
  uint16_t h1 = std::rotl(static_cast<uint16_t>(t >> 16), static_cast<int>(n));
  return (static_cast<uint32_t>(h1) << 1 | (t & 1u)) & 0xFFFFu;
}
inline uint32_t cross_halves(uint32_t t, unsigned n) {
  return crossed_high_half(t, n) << 16 | crossed_low_half(t, n);
}

// Keeps the compiler from reassociating a value into a longer dependency chain: the value is
// taken as computed, at no cost.
inline uint32_t as_computed(uint32_t v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// One byte. `s2_low` is the low half of s2, kept apart because the next byte's first step
// needs only its low byte: that step waits for the low half alone.
inline void update(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint16_t& s2_low, uint32_t& s3,
                   uint8_t c) {
  const unsigned n = c & 15u;
  const uint32_t byte_bits = as_computed(static_cast<uint32_t>(c) << DIGEST_BYTE_SHIFT | 1u);
  s3 = crc_step(s3, c);
  const uint32_t mixed = s0 ^ s1;
  s0 = (mixed >> 8) ^ crc_lookup[static_cast<uint8_t>(static_cast<uint8_t>(mixed ^ c) ^
                                                      static_cast<uint8_t>(s2_low))];
  s1 = s1 * (s0 | byte_bits) + DIGEST_ADDEND;
  s2 = as_computed(s2 + s0);
  const uint32_t t = crc_step(s1, static_cast<uint8_t>(s0)) + s2;
  s2_low = crossed_low_half(t, n);
  s2 = crossed_high_half(t, n) << 16 | s2_low;
}

}  // namespace digest_detail

// Folds one byte in; a character passed as a signed value counts by its low 8 bits.
inline void digest_update(EnvelopeDigest& digest, uint8_t c) {
  uint16_t s2_low = static_cast<uint16_t>(digest.s[2]);
  digest_detail::update(digest.s[0], digest.s[1], digest.s[2], s2_low, digest.s[3], c);
}

// Folds `count` bytes in, the same as digest_update byte by byte.
void digest_update_block(EnvelopeDigest& digest, const uint8_t* data, size_t count);

// Mixes the three words through FINISH_ROUNDS rounds of table chains and complements S3, which
// is then the standard CRC-32 of the bytes. A second finish mixes again and gives S3 back.
void digest_finish(EnvelopeDigest& digest);

// The head of a file that the digest of the whole file takes with the fields of a Windows (PE)
// header that Authenticode signing writes blanked: its CheckSum and its certificate table entry,
// where they lie within the head. Signing appends the certificate table behind the envelope and
// sets those fields, so a signed self-extractor keeps a valid envelope; any other file (ELF, a
// DOS executable, a PE file whose header lies further on) is taken as it is.
inline constexpr size_t SIGNING_HEAD_SIZE = 4096;
void blank_signing_fields(uint8_t* head, size_t size);

// The 16-byte form: S0 to S3, each little-endian.
void digest_bytes(const EnvelopeDigest& digest, uint8_t out[DIGEST_SIZE]);

}  // namespace roriza
