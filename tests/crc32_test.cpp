#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "archive/crc32_fold.h"

namespace roriza {
namespace {

class CrcTest : public ::testing::Test {
 protected:
  void SetUp() override { build_crc_table(); }
};

TEST_F(CrcTest, TableHoldsTheReflectedPolynomialSteps) {
  EXPECT_EQ(crc_lookup[0], 0u);
  EXPECT_EQ(crc_lookup[1], 0x77073096u);
  EXPECT_EQ(crc_lookup[128], 0xEDB88320u);
}

TEST_F(CrcTest, StandardCheckValue) {
  const char* text = "123456789";
  uint32_t reg = CRC_START;
  crc_update_block(reg, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
  EXPECT_EQ(~reg, 0xCBF43926u);
}

TEST_F(CrcTest, BlockUpdateEqualsByteStepsForEveryLengthAndSplit) {
  std::vector<uint8_t> data(77);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 77u}) {
    uint32_t stepped = 0x12345678u;
    for (size_t i = 0; i < length; ++i) stepped = crc_step(stepped, data[i]);
    uint32_t whole = 0x12345678u;
    crc_update_block(whole, data.data(), length);
    EXPECT_EQ(whole, stepped) << "length " << length;
    for (size_t split = 0; split <= length; ++split) {
      uint32_t parts = 0x12345678u;
      crc_update_block(parts, data.data(), split);
      crc_update_block(parts, data.data() + split, length - split);
      ASSERT_EQ(parts, stepped) << "length " << length << " split " << split;
    }
  }
}

// Each way of running the block update, against the byte steps: every length up to 4 KiB from
// every alignment of a 16-byte boundary, from a register that is not all ones, so that the
// register's entry into the first bytes, the 128-byte and 64-byte folding, the 16-byte lanes and
// the table tail are all covered.
using BlockUpdate = void (*)(uint32_t&, const uint8_t*, size_t);

void expect_equals_byte_steps(BlockUpdate update) {
  constexpr size_t MAX_LENGTH = 4096;
  std::mt19937 rng(12);
  alignas(16) static uint8_t data[MAX_LENGTH + 16];
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t align = 0; align < 16; ++align) {
    const uint8_t* p = data + align;
    const uint32_t start = static_cast<uint32_t>(rng());
    std::vector<uint32_t> stepped(MAX_LENGTH + 1);
    stepped[0] = start;
    for (size_t i = 0; i < MAX_LENGTH; ++i) stepped[i + 1] = crc_step(stepped[i], p[i]);
    for (size_t length = 0; length <= MAX_LENGTH; ++length) {
      uint32_t reg = start;
      update(reg, p, length);
      ASSERT_EQ(reg, stepped[length]) << "alignment " << align << " length " << length;
    }
  }
}

TEST_F(CrcTest, SlicingEqualsByteStepsAtEveryLengthAndAlignment) {
  expect_equals_byte_steps(crc_update_slicing);
}

TEST_F(CrcTest, FoldingEqualsByteStepsAtEveryLengthAndAlignment) {
  if (!crc_folding_supported()) GTEST_SKIP() << "no carry-less multiplication on this CPU";
  expect_equals_byte_steps(crc_update_folding);
}

TEST_F(CrcTest, WideFoldingEqualsByteStepsAtEveryLengthAndAlignment) {
  if (!crc_wide_folding_supported()) GTEST_SKIP() << "no 32-byte carry-less multiplication";
  expect_equals_byte_steps(crc_update_wide_folding);
}

TEST_F(CrcTest, ChosenUpdateEqualsByteStepsAtEveryLengthAndAlignment) {
  expect_equals_byte_steps(crc_update_block);
}

// A window-sized buffer and more, split at uneven points, as the sink sees it.
TEST_F(CrcTest, LargeBufferInUnevenPiecesEqualsByteSteps) {
  std::mt19937 rng(3);
  std::vector<uint8_t> data(300000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uint32_t stepped = CRC_START;
  for (uint8_t b : data) stepped = crc_step(stepped, b);
  uint32_t whole = CRC_START;
  crc_update_block(whole, data.data(), data.size());
  EXPECT_EQ(whole, stepped);
  uint32_t pieces = CRC_START;
  size_t at = 0;
  while (at < data.size()) {
    size_t n = std::min<size_t>(data.size() - at, rng() % 70000);
    crc_update_block(pieces, data.data() + at, n);
    at += n;
  }
  EXPECT_EQ(pieces, stepped);
}

}  // namespace
}  // namespace roriza
