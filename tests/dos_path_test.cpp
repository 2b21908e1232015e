// DOS names on the POSIX file system: both separators, drive prefixes, and components found
// without regard to case where the name does not exist as written.
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_runner.h"

namespace roriza {
namespace {

TEST(DosPath, SeparatorsDrivesAndCase) {
  // The run starts in Top, so that ".." is a folder of the test's own that holds nothing else.
  testing::TempDir root;
  ASSERT_EQ(mkdir((root / "Top").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root / "Top/Out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root / "Top/Out/Sub").c_str(), 0755), 0);
  testing::write_file(root / "Top/Out/Sub/File.txt", "x");
  testing::write_file(root / "Top/Out/exact", "x");
  testing::write_file(root / "Top/Out/EXACT", "x");
  ASSERT_EQ(chdir((root / "Top").c_str()), 0);
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"OUT\\SUB\\FILE.TXT", "Out/Sub/File.txt"},
      {"out/sub\\file.txt", "Out/Sub/File.txt"},
      {"C:OUT\\SUB", "Out/Sub"},
      {"OUT\\NEW\\SUB", "Out/NEW/SUB"},  // from a missing component on, as written
      {"OUT\\exact", "Out/exact"},       // an exact name wins over a case variant
      {"OUT\\EXACT", "Out/EXACT"},
      {"OUT\\SUB\\", "Out/Sub/"},
      {"C:", ""},
      {"", ""},
      {"..\\X", "../X"},
      {"..\\TOP\\OUT", "../Top/Out"},
  };
  for (const Case& c : cases) EXPECT_EQ(host_path(c.dos), c.host) << c.dos;
  EXPECT_EQ(host_path("C:\\TMP"), "/tmp");
  EXPECT_EQ(host_path("\\"), "/");
  EXPECT_TRUE(file_exists("out\\SUB\\file.TXT"));
  EXPECT_TRUE(is_directory("OUT\\SUB"));
  EXPECT_FALSE(is_directory("OUT\\SUB\\FILE.TXT"));
  EXPECT_FALSE(file_exists("OUT\\MISSING"));
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace roriza
