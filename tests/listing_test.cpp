// The listing's arithmetic and columns: the rounded ratio in thousandths with its overflow
// guard, the attribute text, and the short and verbose lines of one entry.
#include "extract/listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "progress/ratio.h"

namespace roriza {
namespace {

// Tests the listing from its smallest parts up to whole printed lines. The ratio and the attribute
// text are called directly with tables of values. The line tests start from one sample header,
// change a few fields and compare the captured standard output. Fresh totals in each capture keep
// the heading independent of earlier calls.
TEST(Ratio, Permille) {
  struct Case {
    int32_t part;
    int32_t whole;
    uint16_t expected;
  } cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {7, 7, 1000},
      {2147483647, 2147483647, 1000},
      {1, 3, 333},
      {2, 3, 667},
      {8325, 13300, 626},
      {300000000, 400000000, 750},
      {214748364, 2000000000, 107},
      {26624, 100000, 266},
      {100000, 100000, 1000},
  };
  // Rounding is to the nearest thousandth: 2/3 is 666.67 and gives 667, 26624/100000 is 266.24 and
  // gives 266. A whole of 0 gives 0, and 300000000 times 1000 would not fit in 32 bits.
  for (const Case& c : cases)
    EXPECT_EQ(ratio_permille(c.part, c.whole), c.expected) << c.part << "/" << c.whole;
}

TEST(Listing, AttributeText) {
  struct Case {
    uint16_t attributes;
    const char* text;
  } cases[] = {{0x20, "A--W"}, {0x07, "-SHR"}, {0x00, "---W"}, {0x21, "A--R"}, {0xFFD8, "---W"}};
  // 0x21 gives A and R; without bit 0x01 the last letter is W. 0xFFD8 has none of the bits 0x20,
  // 0x04, 0x02 and 0x01, so its other bits must not show.
  for (const Case& c : cases) {
    char text[5];
    format_attributes(text, c.attributes);
    EXPECT_STREQ(text, c.text) << c.attributes;
  }
}

// Captures what a listing call prints.
std::string listing_of(const ArchiveHeader& h, bool verbose, int32_t already_listed) {
  // Text still buffered from earlier output would otherwise land in the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  RunTotals totals;
  // A count of 0 brings the heading, so callers that want just the entry pass 1.
  totals.files_processed = already_listed;
  print_listing_line(h, totals, verbose, false);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

ArchiveHeader sample() {
  ArchiveHeader h;
  std::strcpy(h.entry_name, "DOC\\README.TXT");
  h.name_part_offset = 4;
  h.name_part_start = 4;
  h.original_size = 12345;
  h.compressed_size = 4567;
  // 0x1F09 is year 15 from 1980, month 8, day 9; 0x75F5 is 14 hours, 47 minutes and 21 two-second
  // units.
  h.date_time = 0x1F0975F5;  // 1995-08-09 14:47:42
  h.entry_crc = 0x0A1B2C3D;
  h.file_attributes = 0x21;
  h.entry_type = 1;
  h.pack_method = 1;
  h.garbled = true;
  h.maker_version = 7;
  return h;
}

TEST(Listing, ShortAndVerboseLines) {
  ArchiveHeader h = sample();
  EXPECT_EQ(listing_of(h, false, 1),
            "README.TXT        12345       4567 0.370 95-08-09 14:47:42 0A1B2C3D A--R T+1G\n");
  EXPECT_EQ(listing_of(h, true, 1),
            "DOC\\README.TXT\n"
            " 7  MS-DOS        12345       4567 0.370 95-08-09 14:47:42 0A1B2C3D A--R T+1G\n");
  // The name column holds 12 characters: a 13th moves the name to its own line, and the figures
  // keep their columns below it.
  std::strcpy(h.entry_name, "DOC\\THIRTEEN_CHAR");
  EXPECT_EQ(listing_of(h, false, 1),
            "THIRTEEN_CHAR\n"
            "                  12345       4567 0.370 95-08-09 14:47:42 0A1B2C3D A--R T+1G\n");
  h.compressed_size = 700000;
  h.original_size = 10000;  // a ratio beyond what 16 bits hold is shown as it is
  EXPECT_NE(listing_of(h, false, 1).find(" 700000 70.000 "), std::string::npos);
  std::strcpy(h.entry_name, "DOC\\TWELVE_CHARS");
  EXPECT_EQ(listing_of(h, false, 1).substr(0, 13), "TWELVE_CHARS ");
}

TEST(Listing, TypeLettersHostsAndHeadingOnce) {
  ArchiveHeader h = sample();
  h.garbled = false;
  h.name_part_offset = 0;
  struct Case {
    uint16_t type;
    uint8_t host;
    const char* tail;
  } cases[] = {
      {0, 0, "A--R B 1 \n"}, {2, 0, "A--R D 1 \n"}, {4, 0, "A--R D 1 \n"}, {3, 2, "     D 1 \n"}};
  for (const Case& c : cases) {
    h.entry_type = c.type;
    h.host_system = c.host;
    std::string line = listing_of(h, false, 1);
    EXPECT_EQ(line.substr(line.size() - std::strlen(c.tail)), c.tail) << c.type;
  }
  // Host 9 is printed as its number, where host 0 gave MS-DOS.
  h.host_system = 9;
  std::string verbose = listing_of(h, true, 0);
  EXPECT_EQ(verbose.substr(0, 17), "Pathname/Comment\n");
  EXPECT_NE(verbose.find("\n 7  9        "), std::string::npos) << verbose;
  EXPECT_EQ(listing_of(h, false, 0).substr(0, 13), "Filename     ");
}

}  // namespace
}  // namespace roriza
