// The pieces of the output-path rules that need no console: the prefixes the directory walk
// never probes, the separators it stops at, the walk itself under switch m, and the refusal of
// stored names that would lead out of the target folder.
#include "extract/output_rules.h"

#include <gtest/gtest.h>

#include "extract/safe_names.h"
#include "program_runner.h"

namespace roriza {
namespace {

TEST(OutputRules, PrefixesThatAreNeverProbed) {
  struct Case {
    std::string path;
    size_t start;
  } cases[] = {
      {"", 0},         {"A\\F", 0},         {"C:", 2},      {"C:\\INST\\F", 3}, {"C:F", 2},
      {"..\\A\\F", 3}, {"..\\..\\A\\F", 3}, {".\\A\\F", 2}, {"\\A\\F", 1},      {"C:..\\A", 5},
      {"../A/F", 3},   {"/tmp/x", 1},       {"..F", 0},     {".F", 0},          {"\\\\A", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(skip_path_prefix(c.path), c.start) << c.path;
}

TEST(OutputRules, NextSeparator) {
  struct Case {
    std::string path;
    size_t at;
    uint16_t type;
    size_t expected;
  } cases[] = {
      {"A\\B\\F", 0, TYPE_BINARY, 1},
      {"A\\B\\F", 2, TYPE_BINARY, 3},
      {"A\\B\\F", 4, TYPE_BINARY, NO_SEPARATOR},  // the file itself is no directory
      {"A\\B\\D", 4, TYPE_DIRECTORY, 5},          // a directory's last component is one
      {"A\\B\\D", 5, TYPE_DIRECTORY, NO_SEPARATOR},
      {"A/B", 0, TYPE_TEXT, 1},
      {"", 0, TYPE_DIRECTORY, NO_SEPARATOR},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_path_separator(c.path, c.at, c.type), c.expected) << c.path << " @" << c.at;
}

TEST(OutputRules, MakeDirectoriesWithoutAsking) {
  testing::TempDir dir;
  RunOptions m;
  OutputTree tree;
  m.set('M');
  std::string base = dir.path() + "\\";
  EXPECT_EQ(make_output_directories(m, base + "A\\B\\F.TXT", TYPE_BINARY, tree), FOLDERS_MADE);
  EXPECT_TRUE(testing::path_exists(dir / "A/B"));
  EXPECT_FALSE(testing::path_exists(dir / "A/B/F.TXT"));
  EXPECT_EQ(make_output_directories(m, base + "a\\C\\D", TYPE_DIRECTORY, tree), FOLDERS_MADE);
  EXPECT_TRUE(testing::path_exists(dir / "A/C/D"));  // "a" is the existing A
  testing::write_file(dir / "A/FILE", "x");
  EXPECT_EQ(make_output_directories(m, base + "A\\FILE\\G", TYPE_BINARY, tree), FOLDERS_FAILED);
  EXPECT_FALSE(testing::path_exists(dir / "A/FILE/G"));
}

TEST(SafeNames, OnlyNamesInsideTheTargetArePassed) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"FILE.TXT", true},
      {"SUB\\FILE.TXT", true},
      {"SUB/FILE.TXT", true},
      {".\\FILE.TXT", true},
      {"A..B\\..C", true},
      {"...", true},
      {"SUB\\C:X", true},
      {"", true},  // the target itself: the open refuses it
      {".", true},
      {".\\.", true},
      {"..", false},
      {"..\\FILE", false},
      {"../FILE", false},
      {"SUB\\..\\..\\FILE", false},
      {"SUB/..", false},
      {"SUB\\../FILE", false},
      {"\\FILE", false},
      {"/FILE", false},
      {"C:FILE", false},
      {"C:\\FILE", false},
      {"x:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_name_is_safe(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace roriza
