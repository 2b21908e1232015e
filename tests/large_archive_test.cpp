// An archive past 2 GiB and past 4 GiB: the entries behind its large ones are found and
// extracted, their data skipped by a seek, for every module (on Windows the C runtime's own
// offsets are 32-bit wide). The large entries are holes of a sparse file, never read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/archive_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::RunResult;

// Writes `bytes` at `at` of the open file `fd`.
void put(int fd, const std::vector<uint8_t>& bytes, off_t at) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
}

TEST(LargeArchive, EntriesBehindTwoAndFourGibibytesAreFound) {
  // Two entries of almost 2 GiB each (the most a size field holds), then a small one past 4 GiB.
  const uint32_t hole = 0x7FFFFF00u;
  // The self-extractor is laid out as make_self_extractor lays one out (the module, then the
  // archive), but written piece by piece with holes between.
  testing::TempDir dir;
  const std::string path = dir / "setup";
  std::vector<uint8_t> head = testing::module_image();
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  append_header_block(head, basic_header_bytes(main), {});
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  ASSERT_GE(fd, 0);
  off_t at = 0;
  std::vector<std::string> names = {"HOLE1.DAT", "HOLE2.DAT", "B.TXT"};
  for (const std::string& name : names) {
    ArchiveEntry e = entry(name, name == "B.TXT" ? "past four gibibytes" : "");
    if (name != "B.TXT") {
      e.fields.original_size = hole;
      e.fields.entry_crc = 0;
    }
    HeaderFields fields = e.fields;
    fields.compressed_size = name == "B.TXT" ? static_cast<uint32_t>(e.data.size()) : hole;
    append_header_block(head, basic_header_bytes(fields), {});
    head.insert(head.end(), e.data.begin(), e.data.end());
    put(fd, head, at);
    at += static_cast<off_t>(head.size()) + (name == "B.TXT" ? 0 : hole);
    head.clear();
  }
  append_end_marker(head);
  put(fd, head, at);
  close(fd);
  ASSERT_GT(at, off_t{1} << 32);
  const std::string run_dir = dir / "run";
  ASSERT_EQ(mkdir(run_dir.c_str(), 0755), 0);
  testing::RunSpec request;
  request.cwd = run_dir;
  const std::string intro = testing::archive_intro(path, ARCHIVE_DATE_TEXT);
  request.args = {"-e", "-y", "B.TXT"};
  RunResult r = testing::run_program(path, request);
  EXPECT_EQ(r.out, intro + "Extracting B.TXT, " + one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(run_dir + "/B.TXT"), "past four gibibytes");
  request.args = {"-t", "B.TXT"};
  r = testing::run_program(path, request);
  EXPECT_EQ(r.out, intro + "Testing B.TXT\n" + one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace roriza
