// roriza-pack as users run it: folders and files become entries with their paths, times and
// attributes, the comment leads the listing, and --archive-only writes the archive alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;

TEST(PackProgram, PacksFoldersIntoASelfExtractorThatListsThem) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "in/sub").c_str(), 0755), 0);
  testing::write_file(dir / "in/b.txt", "bravo\n");
  testing::write_file(dir / "in/sub/a.dat", std::string(3000, 'z'));
  testing::write_file(dir / "single.txt", "single");
  chmod((dir / "in/b.txt").c_str(), 0444);
  // 2001-02-03 04:05:06 local time.
  struct tm when = {};
  when.tm_year = 101;
  when.tm_mon = 1;
  when.tm_mday = 3;
  when.tm_hour = 4;
  when.tm_min = 5;
  when.tm_sec = 6;
  when.tm_isdst = -1;
  struct utimbuf times = {mktime(&when), mktime(&when)};
  for (const char* f : {"in", "in/sub", "in/b.txt", "in/sub/a.dat", "single.txt"})
    utime((dir / f).c_str(), &times);

  RunSpec pack;
  pack.args = {"--method", "0", "--comment", "Packed for a test", "setup", "in", "single.txt"};
  pack.cwd = dir.path();
  testing::RunResult packed = run_program(RORIZA_PACK_BIN, pack);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;

  RunSpec list;
  list.args = {"-v"};
  list.cwd = dir.path();
  testing::RunResult r = run_program(dir / "setup", list);
  EXPECT_EQ(r.exit_code, 0);
  size_t comment = r.out.find("Packed for a test\nPathname/Comment\n");
  ASSERT_NE(comment, std::string::npos) << r.out;
  const std::string rows =
      "in          \n"
      "11  MS-DOS            0          0 0.000 01-02-03 04:05:06 00000000 ---W D 0 \n"
      "in\\b.txt    \n"
      "11  MS-DOS            6          6 1.000 01-02-03 04:05:06 A6BAA6AF A--R B+0 \n"
      "in\\sub      \n"
      "11  MS-DOS            0          0 0.000 01-02-03 04:05:06 00000000 ---W D+0 \n"
      "in\\sub\\a.dat\n"
      "11  MS-DOS         3000       3000 1.000 01-02-03 04:05:06 898E6B29 A--W B+0 \n"
      "single.txt  \n"
      "11  MS-DOS            6          6 1.000 01-02-03 04:05:06 CAA72719 A--W B 0 \n"
      "------------ ---------- ---------- -----\n"
      "     5 files       3012       3012 1.000\n";
  EXPECT_EQ(r.out.substr(r.out.size() - rows.size()), rows);

  pack.args = {"--archive-only", "--method", "0", dir / "plain.zep", dir / "single.txt"};
  ASSERT_EQ(run_program(RORIZA_PACK_BIN, pack).exit_code, 0);
  std::string archive = read_file(dir / "plain.zep");
  ASSERT_GE(archive.size(), 4u);
  EXPECT_EQ(archive.substr(0, 2), "\x60\xEA");
  EXPECT_EQ(archive.substr(archive.size() - 4), std::string("\x60\xEA\0\0", 4));
}

TEST(PackProgram, VersionNamesTheReleaseAndTheLicence) {
  RunSpec request;
  request.args = {"--version"};
  testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
  EXPECT_EQ(r.out,
            "roriza-pack 2.42c\n"
            "Copyright (c) 2026 The RORIZA developers.\n"
            "Free software under the MIT licence (the file LICENSE): use, copy, change and pass "
            "it on.\n"
            "There is NO WARRANTY.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(PackProgram, RefusesBadCommandLines) {
  TempDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {dir / "out"}, {"--method", "7", dir / "out", dir.path()}, {"--bogus", "a", "b"}}) {
    RunSpec request;
    request.args = args;
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err, "");
    EXPECT_FALSE(testing::path_exists(dir / "out"));
  }
}

TEST(PackProgram, AFailedRunEndsWithCodeOneAndWritesNothing) {
  TempDir dir;
  RunSpec request;
  request.args = {dir / "out", dir / "missing"};
  testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("roriza-pack: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_FALSE(testing::path_exists(dir / "out"));
}

}  // namespace
}  // namespace roriza
