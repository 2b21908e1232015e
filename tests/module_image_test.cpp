// The module file as it is handed out: a static build asks the system for no program
// interpreter and no shared library, and a release build stays within its size budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

constexpr uint32_t PT_DYNAMIC_TYPE = 2;
constexpr uint32_t PT_INTERP_TYPE = 3;

uint64_t little_endian(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes.at(at + i)) << (8 * i);
  return value;
}

// The types of the program headers of a 64-bit little-endian ELF file.
std::vector<uint32_t> program_header_types(const std::vector<uint8_t>& image) {
  std::vector<uint32_t> types;
  if (image.size() < 64 || image[0] != 0x7F || image[1] != 'E' || image[4] != 2 || image[5] != 1)
    return types;
  uint64_t offset = little_endian(image, 32, 8);
  uint64_t entry_size = little_endian(image, 54, 2);
  uint64_t count = little_endian(image, 56, 2);
  for (uint64_t i = 0; i < count; ++i)
    types.push_back(static_cast<uint32_t>(little_endian(image, offset + i * entry_size, 4)));
  return types;
}

TEST(ModuleImage, StaticModuleNeedsNoInterpreterAndNoSharedLibrary) {
  const std::vector<uint8_t>& image = testing::module_image();
  std::vector<uint32_t> types = program_header_types(image);
  ASSERT_FALSE(types.empty()) << testing::module_path() << " is no 64-bit ELF file";
  bool interpreter = false;
  bool dynamic = false;
  for (uint32_t type : types) {
    interpreter = interpreter || type == PT_INTERP_TYPE;
    dynamic = dynamic || type == PT_DYNAMIC_TYPE;
  }
  if (!RORIZA_MODULE_STATIC) {
    EXPECT_TRUE(interpreter) << "a dynamic module names its program interpreter";
    GTEST_SKIP() << "the module of this build is linked dynamically";
  }
  EXPECT_FALSE(interpreter);
  EXPECT_FALSE(dynamic);
}

TEST(ModuleImage, ReleaseModuleWithinItsSize) {
#ifdef RORIZA_MODULE_SIZE_LIMIT
  EXPECT_LE(testing::module_image().size(), static_cast<size_t>(RORIZA_MODULE_SIZE_LIMIT))
      << testing::module_path();
#else
  GTEST_SKIP() << "only a static release build of the module has a size budget";
#endif
}

}  // namespace
}  // namespace roriza
