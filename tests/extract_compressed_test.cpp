// Whole runs over compressed entries: the percentage at every full window, padding behind the
// compressed data, garbled compressed entries, and damaged compressed data.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bit_writer_helper.h"
#include "encode/compressor.h"
#include "extract_test_support.h"
#include "progress/ratio.h"

namespace roriza {
namespace {

using namespace extract_test;

std::string sample_text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
  text.resize(size);
  return text;
}

ArchiveEntry compressed_entry(const std::string& name, const std::string& data, int method = 1) {
  ArchiveEntry e = entry(name, data);
  e.data = compress_data(reinterpret_cast<const uint8_t*>(data.data()), data.size(), method);
  e.fields.pack_method = static_cast<uint8_t>(method);
  return e;
}

TEST(ExtractCompressed, PercentageAtEveryFullWindow) {
  std::string data = sample_text(100000);
  ArchiveEntry big = compressed_entry("BIG.TXT", data);
  // A report at a full window counts the whole match that crosses it, so the third one shows 79
  // or 80 percent by where the compressor put its matches; the decoder's own counts tell which.
  test::DecodeResult decoded = test::decode_bytes(big.data, static_cast<int32_t>(data.size()));
  ASSERT_EQ(decoded.progress.size(), 4u);
  const int third = ratio_permille(decoded.progress[3], static_cast<int32_t>(data.size())) / 10;
  ASSERT_TRUE(third == 79 || third == 80);
  Sfx sfx(archive({big, entry("NEXT.TXT", "next")}));
  testing::RunResult r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + "Extracting BIG.TXT, " + pct(0) + pct(26) + pct(53) + pct(third) +
                       pct(100) + "OK   \nExtracting NEXT.TXT, " + one_block() + "OK   \n" +
                       summary(2));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(testing::read_file(sfx.at("BIG.TXT")), data);
  EXPECT_EQ(testing::read_file(sfx.at("NEXT.TXT")), "next");
}

TEST(ExtractCompressed, BytesBehindTheCompressedDataAreSkipped) {
  std::string data = sample_text(5000);
  ArchiveEntry padded = compressed_entry("PADDED.TXT", data, 2);
  padded.data.insert(padded.data.end(), {0x60, 0xEA, 0x00, 0x00, 0x11, 0x22});
  Sfx sfx(archive({padded, compressed_entry("AFTER.TXT", data, 3)}));
  testing::RunResult r = sfx.run({"-t", "-i"});
  EXPECT_EQ(r.out,
            sfx.intro() + "Testing PADDED.TXT\nOK   \nTesting AFTER.TXT\nOK   \n" + summary(2));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ExtractCompressed, GarbledCompressedEntries) {
  std::string data = sample_text(3000);
  ArchiveEntry secret = compressed_entry("SECRET.TXT", data);
  garble(secret, "Pa55", 0x21);
  Sfx sfx(archive({secret, entry("PLAIN.TXT", "plain")}));
  testing::RunResult right = sfx.run({"-y", "-i", "-gPa55"});
  EXPECT_EQ(right.out, sfx.intro() + "Extracting SECRET.TXT, OK   \nExtracting PLAIN.TXT, OK   \n" +
                           summary(2));
  EXPECT_EQ(testing::read_file(sfx.at("SECRET.TXT")), data);
  testing::RunResult none = sfx.run({"-t", "-i"});
  EXPECT_EQ(none.out, sfx.intro() +
                          "File is encrypted, Skipped SECRET.TXT\nTesting PLAIN.TXT\nOK   \n" +
                          summary(1));
  EXPECT_EQ(none.exit_code, 0);
}

TEST(ExtractCompressed, DamagedDataEndsTheRunAndLeavesNoPartialFile) {
  std::string data = sample_text(60000);
  ArchiveEntry damaged = compressed_entry("DAMAGED.TXT", data);
  // A code-length list that no complete code has: all 19 pre-code lengths 1 after the count.
  std::vector<uint8_t> bad = {0x00, 0x10, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  damaged.data = bad;
  Sfx sfx(archive({entry("FIRST.TXT", "first"), damaged}));
  testing::RunResult r = sfx.run({"-y", "-i"});
  EXPECT_EQ(r.out,
            sfx.intro() + "Extracting FIRST.TXT, OK   \nExtracting DAMAGED.TXT, \nBad file data\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(testing::path_exists(sfx.at("DAMAGED.TXT")));
  EXPECT_EQ(testing::read_file(sfx.at("FIRST.TXT")), "first");
  // A flipped bit inside the symbols that still decodes is a CRC mismatch, counted.
  ArchiveEntry flipped = compressed_entry("FLIPPED.TXT", data);
  flipped.data[flipped.data.size() / 2] ^= 0x01;
  Sfx other(archive({flipped}));
  testing::RunResult t = other.run({"-t", "-i"});
  EXPECT_EQ(t.exit_code, 1);
  EXPECT_TRUE(t.out ==
                  other.intro() + "Testing FLIPPED.TXT\nData error!\n" + summary(1) + errors(1) ||
              t.out == other.intro() + "Testing FLIPPED.TXT\n\nBad file data\n")
      << t.out;
}

// Damaged data met only after whole windows of the entry have gone to the file: the run still
// ends with no partial file, an old file that was to be replaced keeps its contents, and no
// half-written file is left beside it.
TEST(ExtractCompressed, DamageBehindFullWindowsLeavesNoPartialFile) {
  // A first block of 60000 'a's (one-symbol codes, no bits a symbol), then a block whose
  // pre-code has a single length of 1: half its code space empty.
  test::TestBits b;
  b.put(60000, 16).single_small(0).put(0, 9).put('a', 9).single_small(0);
  b.put(1, 16).put(1, 5).small_length(1);
  ArchiveEntry damaged = entry("BIG.TXT", std::string(100000, 'a'));
  damaged.data = b.bytes();
  damaged.fields.pack_method = 1;
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an old file" : "no old file");
    Sfx sfx(archive({damaged, entry("NEXT.TXT", "never reached")}));
    if (existing) testing::write_file(sfx.at("BIG.TXT"), "the old contents");
    testing::RunResult r = sfx.run({"-y"});
    EXPECT_EQ(r.out, sfx.intro() + "Extracting BIG.TXT, " + pct(0) + pct(26) + pct(53) +
                         "\nBad file data\n");
    EXPECT_EQ(r.exit_code, 1);
    if (existing) {
      EXPECT_EQ(testing::read_file(sfx.at("BIG.TXT")), "the old contents");
      EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"BIG.TXT"});
    } else {
      EXPECT_TRUE(names_in(sfx.run_dir).empty());
    }
  }
}

// Damaged data of a garbled entry ends the run only after a pause of 5 seconds (a wrong
// password looks the same); that of a plain entry ends it at once.
TEST(ExtractCompressed, BadDataOfAGarbledEntryEndsAfterAPause) {
  const std::vector<uint8_t> bad = {0x00, 0x10, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (bool garbled : {false, true}) {
    ArchiveEntry e = entry("BAD.TXT", "whatever");
    e.data = bad;
    e.fields.pack_method = 1;
    if (garbled) garble(e, "pw", 3);
    Sfx sfx(archive({e}));
    auto start = std::chrono::steady_clock::now();
    testing::RunResult r = sfx.run({"-t", "-i", "-gpw"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.out, sfx.intro() + "Testing BAD.TXT\n\nBad file data\n") << garbled;
    EXPECT_EQ(r.exit_code, 1);
    if (garbled)
      EXPECT_GE(seconds, 4.9);
    else
      EXPECT_LT(seconds, 4.0);
  }
}

}  // namespace
}  // namespace roriza
