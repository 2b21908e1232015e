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
  testing::TempDir dir;
  ASSERT_EQ(mkdir((dir / "Out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "Out/Sub").c_str(), 0755), 0);
  testing::write_file(dir / "Out/Sub/File.txt", "x");
  testing::write_file(dir / "Out/exact", "x");
  testing::write_file(dir / "Out/EXACT", "x");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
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
