// roriza-pack on several threads: the self-extractor is the same file, byte for byte, whatever
// the thread count, for entries of many segments and of less than one, for data that is stored
// when compression does not pay, for trees of many small files compressed side by side, garbled
// or reproducible, and it extracts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "encode/compressor.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;

// Lines of words and numbers: matches of many lengths and distances, not one long repeat.
std::string varied_text(size_t n, uint32_t seed) {
  static const char* words[] = {"pack", "thread", "segment", "window", "the", "of", "bytes"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % 7];
    s += rng() % 5 == 0 ? "\n" : " ";
    if (rng() % 3 == 0) s += std::to_string(rng() % 100000) + " ";
  }
  s.resize(n);
  return s;
}

// The archive date is the time of packing, so that runs made seconds apart differ in the main
// header's two date-time slots and its CRC-32, which are blanked here; the main header follows
// the module.
std::string without_archive_date(std::string made) {
  const size_t at = read_file(RORIZA_BIN).size();
  if (made.size() < at + 4 + 20) return made;
  const size_t basic = static_cast<uint8_t>(made[at + 2]) | static_cast<uint8_t>(made[at + 3]) << 8;
  if (made.size() < at + 4 + basic + 4) return made;
  for (size_t i = 8; i < 16; ++i) made[at + 4 + i] = '\0';
  for (size_t i = 0; i < 4; ++i) made[at + 4 + basic + i] = '\0';
  return made;
}

TEST(PackThreads, OutputDoesNotDependOnTheThreadCount) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  const std::string big = varied_text(2 * COMPRESS_SEGMENT_BYTES + 4321, 1);
  testing::write_file(dir / "in/big.txt", big);
  testing::write_file(dir / "in/small.txt", varied_text(50000, 2));
  testing::write_file(dir / "in/tiny.txt", "tiny");
  // Noise over more than two segments: compression gives up and the entry is stored.
  std::mt19937 rng(3);
  std::string noise(2 * COMPRESS_SEGMENT_BYTES + 999, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  testing::write_file(dir / "in/noise.bin", noise);
  for (const char* method : {"1", "3"}) {
    SCOPED_TRACE(std::string("method ") + method);
    // The same output name in two folders: the archive records its own name.
    // With 2 threads a batch holds 2 segments, so the large entries take several batches.
    std::string outputs[3];
    const char* counts[3] = {"1", "2", "4"};
    for (int k = 0; k < 3; ++k) {
      const std::string folder = std::string("m") + method + "t" + counts[k];
      ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
      RunSpec pack;
      pack.args = {"-q", "--method", method, "--threads", counts[k], folder + "/setup", "in"};
      pack.cwd = dir.path();
      testing::RunResult r = run_program(RORIZA_PACK_BIN, pack);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      outputs[k] = without_archive_date(read_file(dir / (folder + "/setup")));
    }
    // The archive behind the module is compressed, not stored.
    const size_t module = read_file(RORIZA_BIN).size();
    ASSERT_GT(outputs[0].size(), module);
    EXPECT_LT(outputs[0].size() - module, big.size() / 2 + noise.size() + 1000);
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_TRUE(outputs[0] == outputs[2]);
    RunSpec test;
    test.args = {"-t", "-i"};
    test.cwd = dir.path();
    testing::RunResult t = run_program(dir / (std::string("m") + method + "t4/setup"), test);
    EXPECT_EQ(t.exit_code, 0) << t.out;
    EXPECT_NE(t.out.find("Testing in\\big.txt"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Testing in\\noise.bin"), std::string::npos) << t.out;
  }
}

std::string noise_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Many files of one segment or less, read ahead and compressed several at a time, must come out
// in input order with the same bytes, method and store decision as one after the other; files
// of more than one segment and folders among them end the read-ahead and start it again.
TEST(PackThreads, TreesOfSmallFilesDoNotDependOnTheThreadCount) {
  TempDir dir;
  for (const char* folder : {"in", "in/a", "in/a/deep", "in/b", "in/c"})
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  const char* folders[] = {"in/a", "in/a/deep", "in/b", "in/c"};
  std::mt19937 rng(7);
  for (int i = 0; i < 120; ++i) {
    std::string data;
    switch (i % 6) {
      case 0:
        break;  // empty: stored without being compressed
      case 1:
        data = noise_bytes(1 + rng() % 20000, static_cast<uint32_t>(i));
        break;
      case 2:
        data = varied_text(1 + rng() % 60000, static_cast<uint32_t>(i));
        break;
      case 3:
        data = std::string(1 + rng() % 3, 'z');
        break;  // too short to shrink
      case 4:
        data = varied_text(200 + rng() % 400, static_cast<uint32_t>(i));
        break;
      default:
        data = std::string(1000 + rng() % 90000, static_cast<char>('a' + i % 26));
        break;
    }
    testing::write_file(dir / (std::string(folders[i % 4]) + "/f" + std::to_string(100 + i)), data);
  }
  // At the limits of one segment, between the small files in walk order.
  testing::write_file(dir / "in/b/f150seg", varied_text(COMPRESS_SEGMENT_BYTES, 8));
  testing::write_file(dir / "in/b/f151segplus", varied_text(COMPRESS_SEGMENT_BYTES + 1, 9));
  testing::write_file(dir / "in/c/f152noise", noise_bytes(COMPRESS_SEGMENT_BYTES, 10));
  testing::write_file(dir / "in/c/f153noiseplus", noise_bytes(COMPRESS_SEGMENT_BYTES + 7, 11));
  // Large files one after the other: more of them than the data read ahead may hold at once.
  ASSERT_EQ(mkdir((dir / "in/d").c_str(), 0755), 0);
  for (uint32_t i = 0; i < 5; ++i)
    testing::write_file(dir / ("in/d/g" + std::to_string(i)),
                        i % 2 == 0 ? varied_text(COMPRESS_SEGMENT_BYTES * 2 / 3 + i, 20 + i)
                                   : noise_bytes(COMPRESS_SEGMENT_BYTES * 2 / 3 + i, i));
  testing::write_file(dir / "pw", "Tree Secret\n");

  struct Case {
    const char* label;
    const char* method;
    bool garbled;
    bool reproducible;
  };
  const Case cases[] = {
      {"method 1", "1", false, false},
      {"method 3", "3", false, false},
      {"method 2, garbled, reproducible", "2", true, true},
      {"method 1, garbled, reproducible", "1", true, true},
      {"method 3, reproducible", "3", false, true},
  };
  const char* counts[] = {"1", "2", "3", "4", "8"};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One thread writes the entries one after the other, as the packer always did.
    std::vector<std::string> outputs;
    std::vector<std::string> listings;
    std::string last;
    for (const char* count : counts) {
      SCOPED_TRACE(std::string("threads ") + count);
      // The same output name in every folder: the archive records its own name.
      const std::string folder = "out" + std::to_string(run++);
      last = folder + "/setup";
      ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
      RunSpec pack;
      pack.cwd = dir.path();
      if (c.reproducible) pack.args = {"SOURCE_DATE_EPOCH=1234567890", RORIZA_PACK_BIN};
      pack.args.insert(pack.args.end(), {"--verbose", "--threads", count, "--method", c.method});
      if (c.garbled) pack.args.insert(pack.args.end(), {"--password-file", "pw"});
      pack.args.insert(pack.args.end(), {folder + "/setup", "in"});
      testing::RunResult r = run_program(c.reproducible ? "/usr/bin/env" : RORIZA_PACK_BIN, pack);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      std::string made = read_file(dir / (folder + "/setup"));
      outputs.push_back(c.reproducible ? made : without_archive_date(made));
      listings.push_back(r.out);
    }
    // Every entry's line, in input order, and the summary are those of one thread.
    EXPECT_NE(listings[0].find("in/a/deep/f101 (stored"), std::string::npos) << listings[0];
    EXPECT_NE(listings[0].find("in/a/f100 (stored, 0 -> 0 bytes"), std::string::npos);
    EXPECT_NE(listings[0].find("in/b/f150seg (method "), std::string::npos) << listings[0];
    EXPECT_NE(listings[0].find("in/c/f152noise (stored"), std::string::npos) << listings[0];
    EXPECT_NE(listings[0].find("135 entries"), std::string::npos) << listings[0];
    for (size_t k = 1; k < outputs.size(); ++k) {
      SCOPED_TRACE(std::string("threads ") + counts[k]);
      EXPECT_EQ(listings[k], listings[0]);
      EXPECT_EQ(outputs[k].size(), outputs[0].size());
      EXPECT_TRUE(outputs[k] == outputs[0]);
    }
    RunSpec test;
    test.args = {"-t", "-i"};
    if (c.garbled) test.args.push_back("-gTree Secret");
    test.cwd = dir.path();
    testing::RunResult t = run_program(dir / last, test);
    EXPECT_EQ(t.exit_code, 0) << t.out;
    EXPECT_NE(t.out.find("Testing in\\c\\f153noiseplus"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Testing in\\d\\g4"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("Skipped"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("error"), std::string::npos) << t.out;
  }
}

}  // namespace
}  // namespace roriza
