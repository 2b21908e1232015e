// The window decoder reading a file through the stream's buffer against the same bytes read from
// memory: entries that start at offsets on both sides of a buffer boundary, two entries in a row,
// garbled entries, a file that ends inside an entry. However the buffer is refilled, the output,
// the compressed size left and the stream position are those of the memory stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/format.h"
#include "bit_writer_helper.h"
#include "decode/bit_reader.h"
#include "decode/unscramble.h"
#include "decode/window_decoder.h"
#include "encode/compressor.h"
#include "program_runner.h"

namespace roriza {
namespace {

// Letters from a small alphabet with copies of earlier stretches: compresses to both literals
// and matches of varied distance.
std::vector<uint8_t> sample(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    if (v.size() > 64 && rng() % 3 == 0) {
      size_t from = v.size() - 1 - rng() % std::min<size_t>(v.size() - 1, 20000);
      for (size_t i = 4 + rng() % 60; i > 0 && v.size() < n; --i) v.push_back(v[from++]);
    } else {
      v.push_back(static_cast<uint8_t>('a' + rng() % 20));
    }
  }
  return v;
}

struct EntryResult {
  DecodeStatus status;
  std::vector<uint8_t> bytes;
  int32_t compressed_left;
  uint64_t position;
  bool operator==(const EntryResult&) const = default;
};

EntryResult decode_entry(ArchiveStream& stream, int32_t original, int32_t compressed, bool garbled,
                         const std::string& password) {
  static WindowDecoder decoder;
  static std::vector<uint8_t> window(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
  ArchiveHeader header;
  header.original_size = original;
  header.compressed_size = compressed;
  header.garbled = garbled;
  header.garble_modifier = 0x5D;
  test::RecordingOutput out;
  DecodeStatus status = expand_entry(decoder, stream, header, password, window.data(), out);
  return {status, std::move(out.bytes), header.compressed_size, stream.tell()};
}

TEST(DecodeFileStream, FileAndMemoryGiveTheSameEntries) {
  const std::vector<uint8_t> first = sample(150000, 1);
  const std::vector<uint8_t> second = sample(90000, 2);
  const std::vector<uint8_t> first_packed = compress_data(first.data(), first.size(), 1);
  const std::vector<uint8_t> second_packed = compress_data(second.data(), second.size(), 3);
  const std::string password = "pw";
  struct Case {
    size_t lead;  // bytes before the first entry
    bool garbled;
    bool truncated;  // the file ends halfway through the second entry
  } cases[] = {
      {0, false, false},    {1, false, false},    {4093, false, false}, {8185, false, false},
      {8191, false, false}, {8192, false, false}, {8199, false, false}, {3, true, false},
      {8190, true, false},  {100, false, true},   {8188, true, true},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("lead " + std::to_string(c.lead) + (c.garbled ? " garbled" : "") +
                 (c.truncated ? " truncated" : ""));
    std::vector<uint8_t> a = first_packed;
    std::vector<uint8_t> b = second_packed;
    if (c.garbled) {
      for (size_t i = 0; i < a.size(); ++i) a[i] ^= static_cast<uint8_t>(0x5D + password[i % 2]);
      for (size_t i = 0; i < b.size(); ++i) b[i] ^= static_cast<uint8_t>(0x5D + password[i % 2]);
    }
    std::vector<uint8_t> file(c.lead, 0x5A);
    file.insert(file.end(), a.begin(), a.end());
    file.insert(file.end(), b.begin(), c.truncated ? b.begin() + b.size() / 2 : b.end());
    if (!c.truncated) file.insert(file.end(), {0x60, 0xEA});
    const std::string path = dir / "entries.bin";
    testing::write_file(path, file);

    ArchiveStream from_file;
    ASSERT_TRUE(from_file.open(path));
    ArchiveStream from_memory;
    from_memory.open_memory(file.data(), file.size());
    std::vector<EntryResult> results[2];
    int side = 0;
    for (ArchiveStream* stream : {&from_file, &from_memory}) {
      ASSERT_TRUE(stream->seek(c.lead));
      results[side].push_back(decode_entry(*stream, static_cast<int32_t>(first.size()),
                                           static_cast<int32_t>(a.size()), c.garbled, password));
      results[side].push_back(decode_entry(*stream, static_cast<int32_t>(second.size()),
                                           static_cast<int32_t>(b.size()), c.garbled, password));
      ++side;
    }
    ASSERT_EQ(results[0][0].status, DecodeStatus::ok);
    EXPECT_TRUE(results[0][0].bytes == first);
    EXPECT_EQ(results[0][0].position, c.lead + a.size());
    if (!c.truncated) {
      ASSERT_EQ(results[0][1].status, DecodeStatus::ok);
      EXPECT_TRUE(results[0][1].bytes == second);
      EXPECT_EQ(results[0][1].compressed_left, 0);
      EXPECT_EQ(from_file.read_byte(), 0x60);
    }
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(results[0][i].status, results[1][i].status) << "entry " << i;
      EXPECT_TRUE(results[0][i].bytes == results[1][i].bytes) << "entry " << i;
      EXPECT_EQ(results[0][i].compressed_left, results[1][i].compressed_left) << "entry " << i;
      EXPECT_EQ(results[0][i].position, results[1][i].position) << "entry " << i;
    }
  }
}

// The bit reader alone on a garbled entry read from a file: its bytes are unscrambled ahead in
// stretches, yet every bit is the key stream's over the entry's bytes, the 0xFF bytes past the
// file's end and the zero fill past the entry, and the stream ends where a 16-bit look-ahead
// reader would stand.
TEST(DecodeFileStream, GarbledBitsFollowTheKeyStreamAcrossEveryStretch) {
  std::vector<uint8_t> file(3 * BitReader::PLAIN_SIZE + 1000);
  std::mt19937 rng(9);
  for (auto& b : file) b = static_cast<uint8_t>(rng());
  testing::TempDir dir;
  const std::string path = dir / "garbled.bin";
  testing::write_file(path, file);
  const std::string password = "seven!!";
  const uint8_t modifier = 0xA1;
  struct Case {
    size_t start;       // the entry's first byte in the file
    size_t compressed;  // the entry's compressed size
  } cases[] = {
      {0, file.size()},                    // the whole file
      {5, 2 * BitReader::PLAIN_SIZE + 3},  // stops inside the file, zero fill behind
      {BitReader::PLAIN_SIZE - 2, 9000},   // runs past the file's end
      {file.size() - 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + " size " + std::to_string(c.compressed));
    const size_t total = c.compressed + 40;  // source bytes to look at, zero fill included
    std::vector<uint8_t> expect(total);
    Unscrambler key;
    key.start(password, modifier);
    for (size_t i = 0; i < total; ++i) {
      uint8_t b = i >= c.compressed ? 0 : c.start + i < file.size() ? file[c.start + i] : 0xFF;
      expect[i] = key.unscramble_byte(b);
    }
    ArchiveStream stream;
    ASSERT_TRUE(stream.open(path));
    ASSERT_TRUE(stream.seek(c.start));
    BitReader bits;
    bits.start(stream, static_cast<int32_t>(c.compressed), true, password, modifier);
    // Fields of 1 to 16 bits, checked against the expected bits.
    size_t at = 0;  // bit position
    unsigned width = 1;
    while (at + 16 <= (total - 2) * 8) {
      bits.refill();
      uint32_t want = 0;
      for (unsigned k = 0; k < width; ++k) {
        size_t bit = at + k;
        want = (want << 1) | ((expect[bit / 8] >> (7 - bit % 8)) & 1);
      }
      ASSERT_EQ(bits.take(width), want) << "bit " << at;
      at += width;
      width = width % 16 + 1;
    }
    bits.finish();
    size_t taken = std::min((at + 16 + 7) / 8, c.compressed);
    EXPECT_EQ(stream.tell(), std::min(c.start + taken, file.size()));
  }
}

}  // namespace
}  // namespace roriza
