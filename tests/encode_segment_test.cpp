// Segments of the compressor: bit streams joined at every bit offset, segments that reach back
// into their history (and never further), and whole-buffer output that splits into the fixed
// segments, each round trip checked through the window decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/format.h"
#include "bit_writer_helper.h"
#include "encode/compressor.h"
#include "encode_test_data.h"

namespace roriza {
namespace {

using test::random_bytes;
using test::text_bytes;

// A stream of `count` random bits, the unused bits of its last byte 0.
CompressedBits random_bits(uint64_t count, std::mt19937& rng) {
  CompressedBits b;
  b.bit_count = count;
  b.bytes.resize(static_cast<size_t>((count + 7) / 8));
  for (auto& x : b.bytes) x = static_cast<uint8_t>(rng());
  if (count % 8 != 0) b.bytes.back() &= static_cast<uint8_t>(0xFF00u >> (count % 8));
  return b;
}

std::vector<bool> bits_of(const CompressedBits& b) {
  std::vector<bool> v;
  for (uint64_t i = 0; i < b.bit_count; ++i)
    v.push_back(((b.bytes[i / 8] >> (7 - i % 8)) & 1) != 0);
  return v;
}

std::vector<uint8_t> pack_bits(const std::vector<bool>& v) {
  std::vector<uint8_t> out((v.size() + 7) / 8, 0);
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

TEST(BitJoiner, JoinsStreamsAtEveryBitOffset) {
  // Each length after each length 0 to 17 starts at every offset within a byte, and spans no,
  // one or several whole bytes.
  std::mt19937 rng(5);
  for (uint64_t first = 0; first <= 17; ++first) {
    for (uint64_t second = 0; second <= 17; ++second) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      CompressedBits a = random_bits(first, rng);
      CompressedBits b = random_bits(second, rng);
      CompressedBits c = random_bits(first + second + 3, rng);
      std::vector<bool> expected = bits_of(a);
      for (const CompressedBits* x : {&b, &c}) {
        std::vector<bool> more = bits_of(*x);
        expected.insert(expected.end(), more.begin(), more.end());
      }
      BitJoiner joiner;
      joiner.append(a);
      joiner.append(b);
      joiner.append(c);
      EXPECT_EQ(joiner.finish(), pack_bits(expected));
    }
  }
}

TEST(BitJoiner, LongStreamsJoinAtEveryBitOffset) {
  // Streams of up to 41 bytes behind 1 to 7 bits: whole words of eight bytes and the bytes
  // after them, each ending at every bit of its last byte.
  std::mt19937 rng(12);
  for (uint64_t lead = 1; lead <= 7; ++lead) {
    for (uint64_t n = 8; n <= 41 * 8; n += 3) {
      SCOPED_TRACE(std::to_string(lead) + " then " + std::to_string(n));
      CompressedBits a = random_bits(lead, rng);
      CompressedBits b = random_bits(n, rng);
      std::vector<bool> expected = bits_of(a);
      std::vector<bool> more = bits_of(b);
      expected.insert(expected.end(), more.begin(), more.end());
      BitJoiner joiner;
      joiner.append(a);
      joiner.append(b);
      EXPECT_EQ(joiner.finish(), pack_bits(expected));
    }
  }
}

TEST(BitJoiner, TakenBytesAndTheRestMakeTheWholeStream) {
  std::mt19937 rng(9);
  const uint64_t lengths[] = {5, 0, 11, 8, 3, 1, 64, 7, 9, 250, 13, 6, 2};
  std::vector<bool> expected;
  BitJoiner joiner;
  std::vector<uint8_t> got;
  for (uint64_t n : lengths) {
    SCOPED_TRACE(n);
    CompressedBits b = random_bits(n, rng);
    std::vector<bool> more = bits_of(b);
    expected.insert(expected.end(), more.begin(), more.end());
    joiner.append(b);
    std::vector<uint8_t> taken = joiner.take_bytes();
    got.insert(got.end(), taken.begin(), taken.end());
    // Only full bytes are handed out; the bits of a byte not yet full wait.
    EXPECT_EQ(got.size(), expected.size() / 8);
  }
  std::vector<uint8_t> rest = joiner.finish();
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, pack_bits(expected));
  EXPECT_TRUE(joiner.finish().empty());
}

struct SplitCase {
  const char* name;
  std::vector<size_t> cuts;  // segment boundaries inside the data
  size_t history_limit;      // history handed to each segment at most
};

// Compresses data in the segments given by cuts, each with min(offset, limit) history, joined.
std::vector<uint8_t> compress_split(const std::vector<uint8_t>& data, const SplitCase& c,
                                    int method) {
  BitJoiner joiner;
  std::vector<size_t> bounds = {0};
  bounds.insert(bounds.end(), c.cuts.begin(), c.cuts.end());
  bounds.push_back(data.size());
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    size_t from = bounds[i];
    joiner.append(compress_segment(data.data() + from, bounds[i + 1] - from,
                                   std::min(from, c.history_limit), method));
  }
  return joiner.finish();
}

TEST(CompressSegment, SplitDataDecodesAtEveryMethod) {
  std::vector<uint8_t> data = text_bytes(90000, 3);
  std::vector<uint8_t> noise = random_bytes(20000, 4);
  data.insert(data.begin() + 40000, noise.begin(), noise.end());
  const std::vector<SplitCase> cases = {
      {"one_segment", {}, COMPRESS_HISTORY_BYTES},
      {"odd_cuts", {1, 2, 777, 50001, 50002}, COMPRESS_HISTORY_BYTES},
      {"window_sized",
       {WORK_BUFFER_SIZE, 2 * WORK_BUFFER_SIZE, 3 * WORK_BUFFER_SIZE},
       COMPRESS_HISTORY_BYTES},
      {"no_history", {10000, 60000}, 0},
      {"short_history", {10000, 60000, 100000}, 300},
      {"more_history_than_a_window", {40000, 80000}, 100000},
  };
  for (const SplitCase& c : cases) {
    for (int method = 1; method <= 3; ++method) {
      SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method));
      std::vector<uint8_t> packed = compress_split(data, c, method);
      test::DecodeResult r = test::decode_bytes(packed, static_cast<int32_t>(data.size()));
      ASSERT_EQ(r.status, DecodeStatus::ok);
      EXPECT_TRUE(r.bytes == data);
      EXPECT_EQ(r.stream_position, packed.size());
    }
  }
}

TEST(CompressSegment, MatchesReachIntoTheHistory) {
  // The segment repeats random bytes that lie just before it: with the history it is mostly
  // matches, without it incompressible.
  std::vector<uint8_t> block = random_bytes(WORK_BUFFER_SIZE - 1000, 8);
  std::vector<uint8_t> data = block;
  data.insert(data.end(), block.begin(), block.end());
  const size_t cut = block.size();
  for (int method = 1; method <= 3; ++method) {
    SCOPED_TRACE(method);
    CompressedBits with = compress_segment(data.data() + cut, cut, cut, method);
    CompressedBits without = compress_segment(data.data() + cut, cut, 0, method);
    EXPECT_LT(with.bytes.size(), cut / 50);
    EXPECT_GT(without.bytes.size(), cut);
    // The byte count fits the bit count.
    EXPECT_EQ(with.bytes.size(), (with.bit_count + 7) / 8);
  }
}

TEST(CompressSegment, NoMatchReachesBeforeTheHistory) {
  // Before the history given lie bytes equal to the segment, which would be ideal matches; the
  // stream must decode behind a history of only the given bytes.
  std::vector<uint8_t> segment = random_bytes(5000, 12);
  std::vector<uint8_t> history = random_bytes(700, 13);
  std::vector<uint8_t> buffer = segment;
  buffer.insert(buffer.end(), history.begin(), history.end());
  buffer.insert(buffer.end(), segment.begin(), segment.end());
  for (int method = 1; method <= 3; ++method) {
    SCOPED_TRACE(method);
    BitJoiner joiner;
    joiner.append(compress_segment(history.data(), history.size(), 0, method));
    joiner.append(compress_segment(buffer.data() + segment.size() + history.size(), segment.size(),
                                   history.size(), method));
    std::vector<uint8_t> packed = joiner.finish();
    std::vector<uint8_t> expected = history;
    expected.insert(expected.end(), segment.begin(), segment.end());
    test::DecodeResult r = test::decode_bytes(packed, static_cast<int32_t>(expected.size()));
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_TRUE(r.bytes == expected);
  }
}

TEST(CompressSegment, WholeBufferOutputIsTheJoinedFixedSegments) {
  // Over two segment boundaries, with text that matches across them.
  std::vector<uint8_t> data = text_bytes(2 * COMPRESS_SEGMENT_BYTES + 12345, 21);
  for (int method = 2; method <= 3; ++method) {
    SCOPED_TRACE(method);
    std::vector<uint8_t> whole = compress_data(data.data(), data.size(), method);
    SplitCase fixed{
        "fixed", {COMPRESS_SEGMENT_BYTES, 2 * COMPRESS_SEGMENT_BYTES}, COMPRESS_HISTORY_BYTES};
    EXPECT_TRUE(whole == compress_split(data, fixed, method));
    test::DecodeResult r = test::decode_bytes(whole, static_cast<int32_t>(data.size()));
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_TRUE(r.bytes == data);
    EXPECT_EQ(r.stream_position, whole.size());
  }
}

}  // namespace
}  // namespace roriza
