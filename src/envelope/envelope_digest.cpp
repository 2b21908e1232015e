#include "envelope/envelope_digest.h"

#include <cstring>

#include "archive/format.h"

namespace roriza {

namespace {

// The table step of a product before DIGEST_ADDEND is added: entry i is the CRC table's entry
// of the low byte of i + DIGEST_ADDEND. Filled on the first block update, from crc_lookup.
uint32_t added_lookup[256];
bool added_lookup_ready = false;

void fill_added_lookup() {
  for (uint32_t i = 0; i < 256; ++i) added_lookup[i] = crc_lookup[(i + DIGEST_ADDEND) & 0xFFu];
  added_lookup_ready = true;
}

}  // namespace

// The same steps as digest_detail::update, arranged so that a byte waits as little as it can
// for the one before. The CRC table is linear (the entry of a ^ b is the entry of a xored with
// that of b), so each table step on a sum of terms splits into the steps of its terms, and the
// terms known early are looked up beside the chain:
//   S0:  the step of (S0 ^ S1 ^ c) is taken while S2 is still being made; only the step of
//        S2's low byte waits for it.
//   S1:  its step on S0's low byte is taken while the multiplication runs; the step on the
//        product's low byte comes from added_lookup, so it need not wait for the addition.
// What is left on the chain: the table step of S2's low byte, the multiplication, the table
// step of the product, the addition of S2 and the crossing of the halves.
void digest_update_block(EnvelopeDigest& digest, const uint8_t* data, size_t count) {
  using digest_detail::as_computed;
  if (!added_lookup_ready) fill_added_lookup();
  uint32_t s0 = digest.s[0];
  uint32_t s1 = digest.s[1];
  uint32_t s2 = digest.s[2];
  uint32_t s3 = digest.s[3];
  uint8_t rotated = static_cast<uint8_t>(s2);
  uint32_t high_bit = 0;
  const uint8_t* end = data + count;
  while (data != end) {
    const uint8_t c = *data++;
    const unsigned n = c & 15u;
    const uint32_t byte_bits = as_computed(static_cast<uint32_t>(c) << DIGEST_BYTE_SHIFT | 1u);
    const uint32_t high_bit_mask = as_computed((0x8000u >> n) & 0xFFu);
    s3 = crc_step(s3, c);
    const uint32_t mixed = s0 ^ s1;
    const uint32_t early = as_computed((mixed >> 8) ^ crc_lookup[static_cast<uint8_t>(mixed ^ c)]);
    s0 = as_computed(early ^ crc_lookup[high_bit]) ^ crc_lookup[rotated];
    const uint32_t product = s1 * (s0 | byte_bits);
    s1 = product + DIGEST_ADDEND;
    const uint32_t beside = as_computed((s1 >> 8) ^ crc_lookup[static_cast<uint8_t>(s0)]);
    const uint32_t t =
        (beside ^ added_lookup[static_cast<uint8_t>(product)]) + as_computed(s2 + s0);
    // S2's low byte as two parts with no bit in common: the rotated low half, and the bit that
    // the high half hands to it.
    const uint16_t low = static_cast<uint16_t>(static_cast<uint16_t>(t) >> 1);
    rotated = static_cast<uint8_t>(std::rotr(low, static_cast<int>(n)));
    high_bit = (t >> 16) & high_bit_mask;
    s2 = digest_detail::cross_halves(t, n);
  }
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

void blank_signing_fields(uint8_t* head, size_t size) {
  if (size < 64 || head[0] != 'M' || head[1] != 'Z') return;
  uint64_t pe = get_le32(head + 0x3C);
  // The optional header begins 24 bytes behind the signature; its magic tells the 32-bit form
  // (0x10B, the certificate entry at 128) from the 64-bit one (0x20B, at 144).
  uint64_t optional = pe + 24;
  if (optional + 2 > size || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 ||
      head[pe + 3] != 0)
    return;
  unsigned magic = head[optional] | head[optional + 1] << 8;
  uint64_t certificates = magic == 0x20B ? optional + 144 : magic == 0x10B ? optional + 128 : 0;
  if (certificates == 0 || certificates + 8 > size) return;
  std::memset(head + optional + 64, 0, 4);  // CheckSum
  std::memset(head + certificates, 0, 8);   // the certificate table's offset and size
}

}  // namespace roriza
