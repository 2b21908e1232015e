// The streaming entry writer against the whole-buffer compressor: reading an input segment by
// segment, in batches of one or several, gives the very bytes compress_data gives for the whole
// input, garbled or not, with the header's method, sizes and CRC-32 patched in; data that does
// not shrink is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/format.h"
#include "extract_test_support.h"
#include "pack/archive_writer.h"
#include "pack/compressor.h"
#include "pack/entry_writer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::TempDir;

std::string noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& ch : bytes) {
    seed = seed * 1664525u + 1013904223u;
    ch = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// A block of noise again and again, with a few bytes changed in each copy: every match reaches
// back almost a whole block, so a segment finds its first matches only in the history the
// writer kept for it.
std::string far_repeats(size_t size) {
  const std::string block = noise(COMPRESS_HISTORY_BYTES - 1000, 3);
  std::string text;
  for (uint8_t copy = 0; text.size() < size; ++copy) {
    text += block;
    text[text.size() - 77] = static_cast<char>(copy);
  }
  text.resize(size);
  return text;
}

struct Written {
  std::vector<uint8_t> header;  // the basic header
  std::vector<uint8_t> data;
};

// The first header block of `archive` and the entry data behind it.
Written first_entry(const std::string& archive) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(archive.data());
  size_t n = get_le16(p + 2);
  Written w;
  w.header.assign(p + 4, p + 4 + n);
  EXPECT_EQ(get_le32(p + 4 + n), crc32_of(w.header.data(), n));
  size_t data_at = 4 + n + 4 + 2;
  uint32_t size = get_le32(&w.header[field::COMPRESSED_SIZE]);
  EXPECT_LE(data_at + size, archive.size());
  w.data.assign(p + data_at, p + data_at + size);
  return w;
}

TEST(EntryWriter, StreamedEntriesEqualTheWholeBufferCompression) {
  const std::string text = far_repeats(3 * COMPRESS_SEGMENT_BYTES + 4321);
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const std::vector<uint8_t> whole = compress_data(bytes.data(), bytes.size(), 3);
  const uint32_t crc = crc32_of(bytes.data(), bytes.size());
  struct Case {
    unsigned threads;
    std::string password;
  };
  for (const Case& c : {Case{1, ""}, Case{3, ""}, Case{2, "key"}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, password '" + c.password + "'");
    TempDir dir;
    testing::write_file(dir / "input.txt", text);
    EntrySettings settings;
    settings.method = 3;
    settings.password = c.password;
    {
      ArchiveOutput out;
      std::string error;
      ASSERT_TRUE(out.open(dir / "archive", error)) << error;
      SegmentRunner runner(c.threads);
      PackProgress progress(false, 1, bytes.size());
      EntryWriter writer(out, settings, runner, progress);
      EntryInput input;
      input.host_path = dir / "input.txt";
      input.stored_name = "input.txt";
      EntryResult result;
      ASSERT_TRUE(writer.write(input, result, error)) << error;
      EXPECT_EQ(result.original_size, bytes.size());
      EXPECT_EQ(result.compressed_size, whole.size());
      EXPECT_EQ(result.pack_method, 3);
      ASSERT_TRUE(out.commit(0644, error)) << error;
    }
    Written w = first_entry(read_file(dir / "archive"));
    EXPECT_EQ(w.header[field::PACK_METHOD], 3);
    EXPECT_EQ(get_le32(&w.header[field::ORIGINAL_SIZE]), bytes.size());
    EXPECT_EQ(get_le32(&w.header[field::ENTRY_CRC]), crc);
    EXPECT_EQ((w.header[field::HEADER_FLAGS] & FLAG_GARBLED) != 0, !c.password.empty());
    if (!c.password.empty()) {
      Unscrambler key;
      key.start(c.password, w.header[field::GARBLE_MODIFIER]);
      key.unscramble_block(w.data.data(), w.data.size());
    }
    EXPECT_TRUE(w.data == whole);
  }
}

TEST(EntryWriter, DataThatDoesNotShrinkIsStoredAsItIs) {
  const std::string bytes = noise(2 * COMPRESS_SEGMENT_BYTES + 5, 1);
  TempDir dir;
  testing::write_file(dir / "noise", bytes);
  EntrySettings settings;
  settings.method = 1;
  {
    ArchiveOutput out;
    std::string error;
    ASSERT_TRUE(out.open(dir / "archive", error));
    SegmentRunner runner(1);
    PackProgress progress(false, 1, bytes.size());
    EntryWriter writer(out, settings, runner, progress);
    EntryResult result;
    ASSERT_TRUE(writer.write({dir / "noise", "noise", false, false, ""}, result, error)) << error;
    EXPECT_EQ(result.pack_method, 0);
    ASSERT_TRUE(out.commit(0644, error));
  }
  Written w = first_entry(read_file(dir / "archive"));
  EXPECT_EQ(w.header[field::PACK_METHOD], 0);
  EXPECT_TRUE(std::string(w.data.begin(), w.data.end()) == bytes);
}

}  // namespace
}  // namespace roriza
