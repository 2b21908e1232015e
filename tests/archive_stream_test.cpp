// The archive stream's buffer as fast readers use it: fill() brings the unread bytes together
// with the next stretch of the file without moving the position, and seeks, single-byte and
// block reads go on from there as if nothing had happened.
#include "archive/archive_stream.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace roriza
