#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

}  // namespace
}  // namespace roriza
