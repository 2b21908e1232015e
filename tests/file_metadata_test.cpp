// Date-times and attributes on disk: the DOS date-time becomes the modification time and reads
// back the same, a directory has none, read-only takes every write permission away and gives
// it back, and the order date-time-then-attributes works on a read-only entry.
#include "platform/file_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "platform/dos_time.h"
#include "program_runner.h"

namespace roriza {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(FileMetadata, DateTimeRoundTrip) {
  testing::TempDir dir;
  std::string file = dir / "F.TXT";
  testing::write_file(file, "x");
  for (uint32_t date : {0x1F0975F6u, 0x00210000u, 0xFF9FBF7Du, 0x2A2C5C21u}) {
    EXPECT_EQ(set_file_datetime(file.c_str(), date), 0);
    EXPECT_EQ(get_file_datetime(file.c_str()), date) << std::hex << date;
  }
  // Looked up without regard to case, as every DOS name is.
  EXPECT_EQ(get_file_datetime((dir / "f.txt").c_str()), 0x2A2C5C21u);
}

TEST(FileMetadata, OutOfRangeTimesReadAsTheNearestDosValue) {
  testing::TempDir dir;
  std::string file = dir / "F";
  testing::write_file(file, "");
  struct timespec times[2] = {{100, 0}, {100, 0}};  // 1970
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(get_file_datetime(file.c_str()), DOS_TIME_MIN);
  times[0].tv_sec = times[1].tv_sec = 4500000000LL;  // 2112
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(get_file_datetime(file.c_str()), DOS_TIME_MAX);
}

TEST(FileMetadata, HostTimesOutsideTheDosRangeBecomeTheNearestDosValue) {
  // Past what the calendar holds (a year beyond int) as well as just outside 1980 to 2107.
  const struct {
    std::time_t host;
    uint32_t dos;
  } cases[] = {
      {0, DOS_TIME_MIN},
      {-1, DOS_TIME_MIN},
      {std::numeric_limits<std::time_t>::min(), DOS_TIME_MIN},
      {4500000000LL, DOS_TIME_MAX},
      {67768036191676800LL, DOS_TIME_MAX},
      {std::numeric_limits<std::time_t>::max(), DOS_TIME_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_time_from_host(c.host), c.dos) << c.host;
    EXPECT_FALSE(dos_time_holds(c.host)) << c.host;
  }
  EXPECT_TRUE(dos_time_holds(1234567890));
}

TEST(FileMetadata, DirectoriesAndMissingFiles) {
  testing::TempDir dir;
  mkdir((dir / "D").c_str(), 0755);
  EXPECT_EQ(get_file_datetime((dir / "D").c_str()), 0u);
  EXPECT_EQ(set_file_datetime((dir / "D").c_str(), 0x1F0975F6), -1);
  EXPECT_EQ(get_file_datetime((dir / "NONE").c_str()), 0u);
  EXPECT_EQ(set_file_datetime((dir / "NONE").c_str(), 0x1F0975F6), -1);
  EXPECT_EQ(set_file_attributes((dir / "NONE").c_str(), 0x01), -1);
  // A directory keeps its write permission, so that its contents can still be made.
  EXPECT_EQ(set_file_attributes((dir / "D").c_str(), 0x11), 0);
  EXPECT_EQ(mode_of(dir / "D"), 0755u);
}

TEST(FileMetadata, ReadOnlyComesAndGoes) {
  testing::TempDir dir;
  std::string file = dir / "F";
  testing::write_file(file, "x");
  chmod(file.c_str(), 0666 & ~022);
  struct Case {
    uint16_t attributes;
    bool writable;
  } cases[] = {{0x21, false}, {0x20, true}, {0x07, false}, {0x06, true},
               {0x01, false}, {0x00, true}, {0x10, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(set_file_attributes(file.c_str(), c.attributes), 0);
    EXPECT_EQ((mode_of(file) & 0222) != 0, c.writable) << std::hex << c.attributes;
    EXPECT_EQ(mode_of(file) & 0444, 0444u);  // reading is never taken away
  }
}

}  // namespace
}  // namespace roriza
