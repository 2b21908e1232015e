// The packer's output file: a unique temporary file beside the final path that becomes it only
// on commit, bytes patched or cut back before observers see them, and nothing left on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/archive_output.h"
#include "platform/file_metadata.h"
#include "program_runner.h"

namespace roriza {
namespace {

using extract_test::bytes_of;
using extract_test::names_in;
using testing::read_file;
using testing::TempDir;

struct Collector : OutputObserver {
  std::string seen;
  void observe(const uint8_t* data, size_t size) override {
    seen.append(reinterpret_cast<const char*>(data), size);
  }
};

TEST(ArchiveOutput, ObserversSeeEveryByteOnceWithItsFinalValue) {
  // Held parts small and larger than the write buffer, patched at the start (then in the file)
  // and near the end (still buffered), and one cut back before its release.
  for (size_t data_size : {size_t{10}, size_t{700000}}) {
    SCOPED_TRACE(data_size);
    TempDir dir;
    ArchiveOutput out;
    Collector collector;
    std::string error;
    ASSERT_TRUE(out.open(dir / "result", error)) << error;
    out.add_observer(&collector);
    ASSERT_TRUE(out.write(bytes_of("stub")));
    out.hold();
    uint64_t header_at = out.position();
    ASSERT_TRUE(out.write(bytes_of("HDR?")));
    std::string data(data_size, 'd');
    ASSERT_TRUE(out.write(bytes_of(data)));
    ASSERT_TRUE(out.patch(header_at + 3, reinterpret_cast<const uint8_t*>("!"), 1));
    ASSERT_TRUE(out.patch(out.position() - 1, reinterpret_cast<const uint8_t*>("e"), 1));
    ASSERT_TRUE(out.release());
    out.hold();
    uint64_t cut_at = out.position();
    ASSERT_TRUE(out.write(bytes_of(std::string(300000, 'x'))));
    ASSERT_TRUE(out.truncate(cut_at));
    ASSERT_TRUE(out.write(bytes_of("yz")));
    ASSERT_TRUE(out.release());
    ASSERT_TRUE(out.write(bytes_of("end")));
    std::vector<std::string> during = names_in(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".result.", 0), 0u) << during[0];
    ASSERT_TRUE(out.commit(0644, error)) << error;
    std::string expected = "stubHDR!" + data.substr(0, data_size - 1) + "eyzend";
    EXPECT_TRUE(collector.seen == expected);
    EXPECT_TRUE(read_file(dir / "result") == expected);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"result"});
  }
}

TEST(ArchiveOutput, BytesAlreadySeenCannotBeChanged) {
  TempDir dir;
  ArchiveOutput out;
  Collector collector;
  std::string error;
  ASSERT_TRUE(out.open(dir / "result", error));
  out.add_observer(&collector);
  ASSERT_TRUE(out.write(bytes_of("seen")));
  out.hold();
  ASSERT_TRUE(out.write(bytes_of("held")));
  EXPECT_FALSE(out.patch(0, reinterpret_cast<const uint8_t*>("S"), 1));
  EXPECT_FALSE(out.truncate(2));
  EXPECT_FALSE(out.patch(6, reinterpret_cast<const uint8_t*>("abc"), 3));  // beyond the end
  ASSERT_TRUE(out.release());
  EXPECT_EQ(collector.seen, "seenheld");
}

TEST(ArchiveOutput, NothingIsLeftWithoutACommitAndTheModeIsSetOnCommit) {
  TempDir dir;
  testing::write_file(dir / "result", "the old one");
  {
    ArchiveOutput first, second;
    std::string error;
    ASSERT_TRUE(first.open(dir / "result", error));
    ASSERT_TRUE(second.open(dir / "result", error));  // a name of its own each
    ASSERT_TRUE(first.write(bytes_of("new")));
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"result"});
  EXPECT_EQ(read_file(dir / "result"), "the old one");

  ArchiveOutput out;
  std::string error;
  ASSERT_TRUE(out.open(dir / "result", error));
  ASSERT_TRUE(out.write(bytes_of("new")));
  ASSERT_TRUE(out.commit(0751, error)) << error;
  struct stat info;
  ASSERT_EQ(stat((dir / "result").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(read_file(dir / "result"), "new");

  ArchiveOutput nowhere;
  EXPECT_FALSE(nowhere.open(dir / "missing/result", error));
  EXPECT_NE(error.find("missing/result"), std::string::npos) << error;
}

// The temporary name is longer than the final one; a final name the file system still takes
// (up to 255 bytes) must not fail for the temporary name's sake.
TEST(ArchiveOutput, FinalNamesOfEveryLengthCanBeWritten) {
  TempDir dir;
  for (size_t length : {1u, 246u, 247u, 248u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    ArchiveOutput out;
    std::string error;
    ASSERT_TRUE(out.open(dir / name, error)) << error;
    ASSERT_TRUE(out.write(bytes_of("made")));
    ASSERT_TRUE(out.commit(0644, error)) << error;
    EXPECT_EQ(read_file(dir / name), "made");
    EXPECT_EQ(names_in(dir.path()).size(), 1u);  // no temporary file left beside it
    ASSERT_EQ(unlink((dir / name).c_str()), 0);
  }
}

}  // namespace
}  // namespace roriza
