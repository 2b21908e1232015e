// The module file as it is handed out: a static build asks the system for no program
// interpreter and no shared library (the Windows module for no library but KERNEL32 and the C
// runtime, which every Windows has), and a release build stays within its size budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// The libraries a PE file imports, by the import directory, upper-cased; a name read outside
// the file ends the list.
std::vector<std::string> pe_imports(const std::vector<uint8_t>& image) {
  std::vector<std::string> names;
  uint64_t pe = little_endian(image, 60, 4);
  uint64_t sections = little_endian(image, pe + 6, 2);
  uint64_t optional = pe + 24;
  uint64_t table = optional + little_endian(image, pe + 20, 2);
  // The import directory: entry 1 of the data directories, at 112 in the 64-bit optional header.
  uint64_t directory = little_endian(image, optional + 112 + 8, 4);
  auto file_offset = [&](uint64_t rva) -> uint64_t {
    for (uint64_t i = 0; i < sections; ++i) {
      uint64_t entry = table + i * 40;
      uint64_t address = little_endian(image, entry + 12, 4);
      uint64_t size = little_endian(image, entry + 16, 4);
      if (rva >= address && rva < address + size)
        return rva - address + little_endian(image, entry + 20, 4);
    }
    return image.size();
  };
  for (uint64_t at = file_offset(directory); at + 20 <= image.size(); at += 20) {
    uint64_t name_rva = little_endian(image, at + 12, 4);
    if (name_rva == 0) break;
    std::string name;
    for (uint64_t p = file_offset(name_rva); p < image.size() && image[p] != 0; ++p)
      name += static_cast<char>(std::toupper(image[p]));
    names.push_back(name);
  }
  return names;
}

TEST(ModuleImage, StaticModuleNeedsNoInterpreterAndNoSharedLibrary) {
  const std::vector<uint8_t>& image = testing::module_image();
  if (testing::module_is_windows()) {
    std::vector<std::string> imports = pe_imports(image);
    std::sort(imports.begin(), imports.end());
    EXPECT_EQ(imports, (std::vector<std::string>{"KERNEL32.DLL", "MSVCRT.DLL"}));
    return;
  }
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
#ifdef RORIZA_WINDOWS_MODULE_SIZE_LIMIT
  if (testing::module_is_windows()) {
    EXPECT_LE(testing::module_image().size(), static_cast<size_t>(RORIZA_WINDOWS_MODULE_SIZE_LIMIT))
        << testing::module_path();
    return;
  }
#endif
#ifdef RORIZA_MODULE_SIZE_LIMIT
  EXPECT_LE(testing::module_image().size(), static_cast<size_t>(RORIZA_MODULE_SIZE_LIMIT))
      << testing::module_path();
#else
  GTEST_SKIP() << "only a static release build of the module has a size budget";
#endif
}

}  // namespace
}  // namespace roriza
