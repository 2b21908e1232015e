// roriza-pack on several threads: the self-extractor is the same file, byte for byte, whatever
// the thread count, for entries of many segments and of less than one, for data that is stored
// when compression does not pay, and it extracts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

#include "pack/compressor.h"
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
      outputs[k] = read_file(dir / (folder + "/setup"));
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

}  // namespace
}  // namespace roriza
