// The envelope digest, the block transform and the sealed record. The known answers pin the
// fixed parameters: they were checked against a separate model of the digest and the transform,
// and a change to any parameter breaks every envelope sealed before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envelope/envelope_sealer.h"
#include "envelope/envelope_transform.h"
#include "pack/archive_writer.h"

namespace roriza {
namespace {

class EnvelopeDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { build_crc_table(); }
};

EnvelopeDigest digest_of(const std::string& text) {
  EnvelopeDigest d;
  digest_init(d);
  for (char c : text) digest_update(d, static_cast<uint8_t>(c));
  digest_finish(d);
  return d;
}

std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  return bytes;
}

TEST_F(EnvelopeDigestTest, KnownDigests) {
  struct Case {
    std::string text;
    uint32_t words[4];
  };
  const Case cases[] = {
      {"", {0x409701B9u, 0x25EA1430u, 0x1F87A445u, 0x00000000u}},
      {"abc", {0x4362E0D1u, 0xBB159536u, 0x0834A9C4u, 0x352441C2u}},
  };
  for (const Case& c : cases) {
    EnvelopeDigest d = digest_of(c.text);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d.s[k], c.words[k]) << c.text << " word " << k;
  }
}

TEST_F(EnvelopeDigestTest, FourthWordIsTheCrcAfterOneFinishAndTheRegisterAfterTwo) {
  for (size_t size : {0u, 1u, 7u, 64u, 1000u}) {
    std::vector<uint8_t> bytes = pattern(size, static_cast<uint32_t>(size));
    EnvelopeDigest d;
    digest_init(d);
    digest_update_block(d, bytes.data(), bytes.size());
    digest_finish(d);
    EXPECT_EQ(d.s[3], crc32_of(bytes.data(), bytes.size())) << size;
    EnvelopeDigest once = d;
    digest_finish(d);
    EXPECT_EQ(d.s[3], ~crc32_of(bytes.data(), bytes.size())) << size;
    EXPECT_NE(d.s[0], once.s[0]) << "a second finish mixes again";
  }
}

TEST_F(EnvelopeDigestTest, BlockUpdateEqualsByteUpdatesAtEverySplit) {
  std::vector<uint8_t> bytes = pattern(97, 5);
  EnvelopeDigest one_by_one;
  digest_init(one_by_one);
  for (uint8_t b : bytes) digest_update(one_by_one, b);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    EnvelopeDigest split;
    digest_init(split);
    digest_update_block(split, bytes.data(), cut);
    digest_update_block(split, bytes.data() + cut, bytes.size() - cut);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(split.s[k], one_by_one.s[k]) << "cut " << cut;
  }
}

// The block form splits its table steps by hand; over enough bytes every byte value meets every
// state of the low bytes that it indexes with.
TEST_F(EnvelopeDigestTest, BlockUpdateEqualsByteUpdatesOverALongInput) {
  for (uint32_t seed : {1u, 77u}) {
    std::vector<uint8_t> bytes = pattern(1 << 18, seed);
    EnvelopeDigest one_by_one;
    digest_init(one_by_one);
    for (uint8_t b : bytes) digest_update(one_by_one, b);
    EnvelopeDigest block;
    digest_init(block);
    digest_update_block(block, bytes.data(), bytes.size());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block.s[k], one_by_one.s[k]) << seed << " word " << k;
  }
}

// The high half is rotated left by n; then the high half moves left and the low half right by
// one bit, each taking the bit that leaves the other.
TEST_F(EnvelopeDigestTest, HalvesCrossAsDescribed) {
  struct Case {
    uint32_t t;
    unsigned n;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x80000001u, 0, 0x00018000u},  // each outgoing bit lands in the other half
      {0x00010000u, 4, 0x00200000u},  // rotated by 4, then moved left by one
      {0x0000FFFEu, 1, 0x0000BFFFu},  // low half moved right by one, then rotated right by 1
      {0x40000003u, 1, 0x0001C000u},  // the rotation brings the high bit up to the top first
      {0x12345678u, 0, 0x24682B3Cu},  // no rotation: a plain cross of the halves
      {0xFFFFFFFFu, 9, 0xFFFFFFFFu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(digest_detail::cross_halves(c.t, c.n), c.expected)
        << std::hex << c.t << " by " << std::dec << c.n;
}

TEST_F(EnvelopeDigestTest, TransformIsUndoneByItsInverse) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::vector<uint8_t> key_bytes = pattern(16, seed);
    EnvelopeDigest key = digest_of(std::string(key_bytes.begin(), key_bytes.end()));
    std::vector<uint8_t> block = pattern(SIGNER_BLOCK_SIZE, seed * 7);
    std::vector<uint8_t> original = block;
    transform_envelope_block(key, block.data());
    EXPECT_NE(block, original) << seed;
    untransform_envelope_block(key, block.data());
    EXPECT_EQ(block, original) << seed;
  }
}

// One flipped input bit reaches every word of the block, and another key gives another block.
TEST_F(EnvelopeDigestTest, TransformSpreadsEveryBitOverTheWholeBlock) {
  const EnvelopeDigest key = digest_of("key");
  std::vector<uint8_t> base = pattern(SIGNER_BLOCK_SIZE, 99);
  std::vector<uint8_t> base_out = base;
  transform_envelope_block(key, base_out.data());
  for (size_t bit = 0; bit < 8 * SIGNER_BLOCK_SIZE; bit += 13) {
    std::vector<uint8_t> flipped = base;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    transform_envelope_block(key, flipped.data());
    for (size_t word = 0; word < 8; ++word)
      EXPECT_NE(get_le32(flipped.data() + 4 * word), get_le32(base_out.data() + 4 * word))
          << "bit " << bit << " word " << word;
  }
  std::vector<uint8_t> other = base;
  transform_envelope_block(digest_of("kez"), other.data());
  for (size_t word = 0; word < 8; ++word)
    EXPECT_NE(get_le32(other.data() + 4 * word), get_le32(base_out.data() + 4 * word)) << word;
}

// Fixed file bytes and text give exactly this record.
TEST_F(EnvelopeDigestTest, KnownRecord) {
  std::vector<uint8_t> file(300);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 37 + 11);
  const EnvelopeRecord expected = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0xD7, 0x34, 0x98, 0xB0, 0xA5, 0x87,
      0x8F, 0xF4, 0x1A, 0xC3, 0x41, 0xE2, 0xE9, 0xCC, 0xA6, 0xE8, 0xD2, 0xE3, 0xBD, 0xBA, 0x36,
      0xA6, 0xD3, 0x6D, 0x4C, 0xA1, 0x57, 0x0F, 0x95, 0xA3, 0x9F, 0x6F, 0xBA, 0x5D, 0xF4, 0xDD,
      0xC9, 0xAF, 0xED, 0x85, 0x3A, 0xBF, 0x21, 0x8F, 0xC9, 0x9E, 0xE1, 0xBA, 0x93, 0xB1, 0xFC,
      0x9A, 0x4A, 0xCB, 0xA8, 0x19, 0x6C, 0xDA, 0x2A, 0x66, 0xE9, 0xCE, 0x9F, 0x3C, 0xDF, 0x3C,
      0x98, 0xB8, 0xAD, 0x8F, 0x8F, 0xFC, 0x1A, 0xCB, 0x49, 0xEA, 0xE9, 0xCC, 0xAE, 0xE8, 0xDA,
      0xEB, 0xBD, 0xBA, 0x3E, 0xAE, 0xDB, 0x6D, 0x4C, 0xA9, 0x5F, 0x0F, 0x9D, 0xAB, 0x9F, 0x3C,
      0xDF, 0x3C, 0x98, 0xB8, 0xAD, 0x8F, 0x8F, 0xFC, 0x1A, 0xCB, 0x49, 0xD3, 0x75, 0x15, 0x22,
  };
  EnvelopeRecord record = seal_bytes(file.data(), file.size(), "Sealed by the RORIZA test suite");
  EXPECT_EQ(record, expected);
}

}  // namespace
}  // namespace roriza
