// The archive stream's buffer as fast readers use it: fill() brings the unread bytes together
// with the next stretch of the file without moving the position, and seeks, single-byte and
// block reads go on from there as if nothing had happened; positions past 2 GiB and 4 GiB, where
// a self-extractor that large keeps its last entries, are reached as any other.
#include "archive/archive_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

TEST(ArchiveStream, FillKeepsThePositionAndGathersTheNextBytes) {
  std::vector<uint8_t> file(3 * ARCHIVE_BUFFER_SIZE + 100);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 131 + i / 256);
  testing::TempDir dir;
  testing::write_file(dir / "stream.bin", file);
  struct Case {
    uint64_t position;  // where the reader stands when it fills
    size_t available;   // unread bytes buffered afterwards
  } cases[] = {
      {0, ARCHIVE_BUFFER_SIZE},
      {ARCHIVE_BUFFER_SIZE - 3, ARCHIVE_BUFFER_SIZE},
      {ARCHIVE_BUFFER_SIZE, ARCHIVE_BUFFER_SIZE},
      {2 * ARCHIVE_BUFFER_SIZE + 7, ARCHIVE_BUFFER_SIZE},
      {file.size() - 50, 50},  // the end of the file comes first
      {file.size(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    ArchiveStream file_stream;
    ASSERT_TRUE(file_stream.open(dir / "stream.bin"));
    ArchiveStream memory_stream;
    memory_stream.open_memory(file.data(), file.size());
    for (ArchiveStream* s : {&file_stream, &memory_stream}) {
      // Reach the position with single bytes, so that part of the buffer is already taken.
      ASSERT_TRUE(s->seek(c.position > 5 ? c.position - 5 : 0));
      while (s->tell() < c.position) s->read_byte();
      size_t got = s->fill();
      EXPECT_EQ(s->tell(), c.position);
      ASSERT_EQ(got, static_cast<size_t>(s->limit() - s->cursor()));
      if (s == &file_stream)
        EXPECT_EQ(got, c.available);
      else
        EXPECT_EQ(got, file.size() - c.position);
      for (size_t i = 0; i < got; ++i) ASSERT_EQ(s->cursor()[i], file[c.position + i]) << i;
      // Taking some in place, then reading on and seeking back, gives the file's bytes.
      size_t taken = got < 9 ? got : 9;
      s->advance(taken);
      EXPECT_EQ(s->tell(), c.position + taken);
      uint8_t block[20] = {};
      size_t n = s->read_block(block, sizeof block);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(block[i], file[c.position + taken + i]);
      if (c.position >= 2) {
        ASSERT_TRUE(s->seek(c.position - 2));
        EXPECT_EQ(s->read_byte(), file[c.position - 2]);
      }
    }
  }
}

// A sparse file of a little over 5 GiB with marks across the 2 GiB and 4 GiB lines and at its
// end: each is found where it lies, by a seek from the start and from behind it, by single bytes
// and by a block read larger than the buffer.
TEST(ArchiveStream, PositionsPastTwoAndFourGibibytes) {
  constexpr uint64_t GIB = uint64_t{1} << 30;
  struct Mark {
    uint64_t position;
    uint8_t bytes[8];
  } marks[] = {
      {2 * GIB - 4, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF1}},
      {4 * GIB - 4, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x1F}},
      {5 * GIB, {0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0}},
  };
  testing::TempDir dir;
  std::string path = dir / "large.bin";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  bool written = true;
  for (const Mark& m : marks)
    written = written && ::pwrite(fd, m.bytes, sizeof m.bytes, static_cast<off_t>(m.position)) ==
                             static_cast<ssize_t>(sizeof m.bytes);
  ::close(fd);
  if (!written) GTEST_SKIP() << "this file system holds no file of 5 GiB";
  const uint64_t end = marks[2].position + sizeof marks[2].bytes;

  ArchiveStream s;
  ASSERT_TRUE(s.open(path));
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.position);
    // From the start of the file, byte by byte.
    ASSERT_TRUE(s.seek(0));
    ASSERT_TRUE(s.seek(m.position));
    EXPECT_EQ(s.tell(), m.position);
    for (uint8_t b : m.bytes) EXPECT_EQ(s.read_byte(), b);
    // From behind it, by a block that reaches past the buffer and over the mark.
    ASSERT_TRUE(s.seek(m.position - 3 * ARCHIVE_BUFFER_SIZE));
    std::vector<uint8_t> block(3 * ARCHIVE_BUFFER_SIZE + sizeof m.bytes + 16, 0xEE);
    size_t got = s.read_block(block.data(), block.size());
    EXPECT_EQ(got, std::min<uint64_t>(block.size(), end - (m.position - 3 * ARCHIVE_BUFFER_SIZE)));
    for (size_t i = 0; i < sizeof m.bytes; ++i)
      EXPECT_EQ(block[3 * ARCHIVE_BUFFER_SIZE + i], m.bytes[i]) << i;
    EXPECT_EQ(block[3 * ARCHIVE_BUFFER_SIZE - 1], 0);  // the hole before it reads as zeros
    EXPECT_EQ(s.tell(), m.position - 3 * ARCHIVE_BUFFER_SIZE + got);
  }
  ASSERT_TRUE(s.seek(end));
  EXPECT_EQ(s.read_byte(), -1);
}

}  // namespace
}  // namespace roriza
