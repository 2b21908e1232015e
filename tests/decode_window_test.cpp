// The window decoder on hand-built streams: the code-table forms an encoder never writes
// (one-symbol codes, gap field, zero runs, 16-bit codes, 65536-symbol blocks), matches that
// overlap, wrap the window and cross a flush, the exact stream position and compressed size, and
// every kind of bad data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/format.h"
#include "bit_writer_helper.h"
#include "decode/bit_reader.h"

namespace roriza {
namespace {

using test::TestBits;

// Canonical code values, as the format assigns them.
std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths) {
  unsigned number[17] = {};
  for (uint8_t l : lengths) ++number[l];
  number[0] = 0;
  uint32_t next[18] = {};
  for (unsigned len = 1, code = 0; len <= 16; ++len) {
    code = (code + number[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// A block's codes: a length list per code, or a single symbol (written with count 0).
struct Block {
  explicit Block(uint32_t symbols) : count(symbols) {}
  uint32_t count;
  std::vector<uint8_t> litlen;  // 510 lengths; ignored when litlen_single >= 0
  int litlen_single = -1;
  std::vector<uint8_t> position;  // 17 lengths; ignored when position_single >= 0
  int position_single = -1;
  std::vector<uint32_t> litlen_codes;
  std::vector<uint32_t> position_codes;
};

// The pre-code every test block uses for its literal/length list: symbol 0 (one zero) with one
// bit, symbols 3-18 (lengths 1-16) with five bits each. Written with a count of 19 and an empty
// gap.
void put_standard_precode(TestBits& b) {
  b.put(19, 5).small_length(1).small_length(0).small_length(0).put(0, 2);
  for (int s = 3; s < 19; ++s) b.small_length(5);
}

void put_header(TestBits& b, Block& blk) {
  b.put(blk.count & 0xFFFF, 16);
  if (blk.litlen_single >= 0) {
    b.single_small(0);
    b.put(0, 9).put(static_cast<uint32_t>(blk.litlen_single), 9);
  } else {
    put_standard_precode(b);
    blk.litlen.resize(LITLEN_SYMBOLS);
    b.put(LITLEN_SYMBOLS, 9);
    for (uint8_t len : blk.litlen) {
      if (len == 0)
        b.put(0, 1);
      else
        b.put(15u + len, 5);
    }
    blk.litlen_codes = canonical(blk.litlen);
  }
  if (blk.position_single >= 0) {
    b.single_small(static_cast<unsigned>(blk.position_single));
  } else {
    blk.position.resize(POSITION_SYMBOLS);
    b.put(POSITION_SYMBOLS, 5);
    for (uint8_t len : blk.position) b.small_length(len);
    blk.position_codes = canonical(blk.position);
  }
}

void put_literal(TestBits& b, const Block& blk, unsigned sym) {
  if (blk.litlen_single < 0) b.put(blk.litlen_codes[sym], blk.litlen[sym]);
}
void put_match(TestBits& b, const Block& blk, unsigned length, unsigned position) {
  put_literal(b, blk, length + 253);
  unsigned j = position == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(position));
  if (blk.position_single < 0) b.put(blk.position_codes[j], blk.position[j]);
  if (j > 1) b.put(position - (1u << (j - 1)), j - 1);
}

// Literal/length lengths with the given (symbol, length) pairs, all others 0.
std::vector<uint8_t> lengths_of(std::initializer_list<std::pair<unsigned, uint8_t>> pairs,
                                size_t n = LITLEN_SYMBOLS) {
  std::vector<uint8_t> v(n, 0);
  for (auto [s, l] : pairs) v[s] = l;
  return v;
}

std::vector<uint8_t> text(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(BitReader, FieldsAreReadMostSignificantBitFirst) {
  std::vector<uint8_t> data = {0xA5, 0x0F, 0x80};
  ArchiveStream stream;
  stream.open_memory(data.data(), data.size());
  BitReader r;
  std::string password;
  r.start(stream, 3, false, password, 0);
  EXPECT_EQ(r.take(0), 0u);
  EXPECT_EQ(r.take(3), 5u);
  EXPECT_EQ(r.take(9), 0x50u);
  EXPECT_EQ(r.take(4), 0xFu);
  EXPECT_EQ(r.peek16(), 0x8000u);
  // 16 bits consumed: a 16-bit look-ahead reader has drawn all three bytes.
  EXPECT_EQ(r.exact_compressed_size(), 0);
}

TEST(BitReader, GarbledBytesAndTheZeroFillAreUnscrambledWithTheKeyStream) {
  std::vector<uint8_t> data = {0x10, 0x99};  // the second byte lies beyond the entry
  ArchiveStream stream;
  stream.open_memory(data.data(), data.size());
  BitReader r;
  std::string password = "ab";
  r.start(stream, 1, true, password, 3);
  uint8_t k0 = 3 + 'a';
  uint8_t k1 = 3 + 'b';
  EXPECT_EQ(r.take(8), static_cast<uint32_t>(0x10 ^ k0));
  EXPECT_EQ(r.take(8), k1);  // zero fill, unscrambled
  EXPECT_EQ(r.take(8), k0);  // the key repeats every two bytes
  EXPECT_EQ(r.exact_compressed_size(), 0);
  r.finish();
  EXPECT_EQ(stream.tell(), 1u);
}

// Blocks of any size from any cursor, mixed with single bytes, give the key stream of its
// definition, for passwords shorter than, equal to and longer than the key table's stretches.
TEST(Unscrambler, BlocksAndBytesFollowTheKeyStream) {
  const size_t lengths[] = {1, 2, 3, 7, 8, 63, 64, 65, 100, 512, 513, 700};
  const size_t pieces[] = {1, 5, 64, 100, 4096, 3, 0, 129, 1};
  for (size_t length : lengths) {
    SCOPED_TRACE("password of " + std::to_string(length));
    std::string password(length, '\0');
    for (size_t i = 0; i < length; ++i) password[i] = static_cast<char>(0x21 + (i * 37) % 200);
    const uint8_t modifier = static_cast<uint8_t>(0xC5 + length);
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> expected = data;
    for (size_t i = 0; i < expected.size(); ++i)
      expected[i] ^= static_cast<uint8_t>(modifier + static_cast<uint8_t>(password[i % length]));
    Unscrambler key;
    key.start(password, modifier);
    size_t at = 0;
    for (size_t turn = 0; at < data.size(); ++turn) {
      size_t n = std::min(pieces[turn % std::size(pieces)], data.size() - at);
      key.unscramble_block(data.data() + at, n);
      at += n;
      if (at < data.size()) {
        data[at] = key.unscramble_byte(data[at]);
        ++at;
      }
    }
    EXPECT_TRUE(data == expected);
  }
}

TEST(BitReader, EndOfFileReadsAsOnes) {
  std::vector<uint8_t> data = {0x00};
  ArchiveStream stream;
  stream.open_memory(data.data(), data.size());
  BitReader r;
  std::string password;
  r.start(stream, 4, false, password, 0);
  EXPECT_EQ(r.take(16), 0x00FFu);
  // 16 bits consumed: four bytes counted as drawn, three of them read as 0xFF past the end.
  EXPECT_EQ(r.exact_compressed_size(), 0);
  r.finish();
  EXPECT_EQ(stream.tell(), 1u);
}

TEST(WindowDecoder, OneSymbolCodesTakeNoBits) {
  TestBits b;
  Block blk{5};
  blk.litlen_single = 'A';
  blk.position_single = 20;  // names no symbol, but a block of literals never looks it up
  put_header(b, blk);
  ASSERT_EQ(b.size(), 16u + 10 + 18 + 10);
  std::vector<uint8_t> stream = b.bytes();  // 7 bytes
  stream.push_back(0xEE);                   // the next header
  test::DecodeResult r = test::decode_bytes(stream, 5, 7);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("AAAAA"));
  // 54 bits consumed: a 16-bit look-ahead wants ceil(70 / 8) = 9 bytes, 7 of them from the entry.
  EXPECT_EQ(r.compressed_left, 0);
  EXPECT_EQ(r.stream_position, 7u);
  EXPECT_EQ(r.progress, std::vector<int32_t>{0});
  EXPECT_EQ(r.sizes_at_progress, std::vector<int32_t>{5});
}

TEST(WindowDecoder, BlockCountZeroHolds65536Symbols) {
  TestBits b;
  Block first{0};
  first.litlen_single = 'x';
  first.position_single = 0;
  put_header(b, first);
  Block second{1};
  second.litlen_single = 'y';
  second.position_single = 0;
  put_header(b, second);
  test::DecodeResult r = test::decode_bytes(b.bytes(), 65537);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  ASSERT_EQ(r.bytes.size(), 65537u);
  EXPECT_EQ(r.bytes[65535], 'x');
  EXPECT_EQ(r.bytes[65536], 'y');
}

TEST(WindowDecoder, PrecodeGapFieldAndZeroRuns) {
  // Pre-code: count 5; lengths 2, 2, 2, gap of 1 zero (symbol 3), symbol 4 length 2. So symbols
  // 0, 1, 2 and 4 (a length of 2) take two bits each.
  TestBits b;
  b.put(2, 16);
  b.put(5, 5).small_length(2).small_length(2).small_length(2).put(1, 2).small_length(2);
  // Literal/length list: zeros 0-96 as one run of 20 + 77 (symbol 2), lengths of 2 for 'a' to
  // 'd' (symbol 4), then a run of 3 + 8 zeros (symbol 1) and one zero (symbol 0).
  const uint32_t c0 = 0, c1 = 1, c2 = 2, c4 = 3;  // canonical: all length 2, in symbol order
  b.put(97 + 4 + 11 + 1, 9);
  b.put(c2, 2).put(77, 9);
  for (int i = 0; i < 4; ++i) b.put(c4, 2);
  b.put(c1, 2).put(8, 4);
  b.put(c0, 2);
  b.single_small(0);  // position code
  // 'a' 'b' 'c' 'd' have codes 00 01 10 11.
  b.put(3, 2).put(0, 2);
  test::DecodeResult r = test::decode_bytes(b.bytes(), 2);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("da"));
}

TEST(WindowDecoder, PrecodeCountOfTwoHasNoGapField) {
  // Pre-code lengths 1 and 1 (count 2): no gap field, so the literal/length count follows at
  // once. A gap field read here would shift the one-symbol code that comes next.
  TestBits b;
  b.put(1, 16);
  b.put(2, 5).small_length(1).small_length(1);  // no gap field follows
  b.put(0, 9).put('z', 9);                      // the literal/length code is a single symbol anyway
  b.single_small(0);
  test::DecodeResult r = test::decode_bytes(b.bytes(), 1);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("z"));
}

TEST(WindowDecoder, LongCodesOfThirteenToSixteenBits) {
  // Lengths 1, 2, ..., 15, 16, 16 for the literals 'A' to 'Q': a complete code whose longest
  // codes pass the 12-bit table.
  std::vector<std::pair<unsigned, uint8_t>> pairs;
  for (unsigned i = 0; i < 16; ++i) pairs.push_back({'A' + i, static_cast<uint8_t>(i + 1)});
  pairs.push_back({'Q', 16});
  Block blk{17};
  blk.litlen.assign(LITLEN_SYMBOLS, 0);
  for (auto [s, l] : pairs) blk.litlen[s] = l;
  blk.position_single = 0;
  TestBits b;
  put_header(b, blk);
  std::string expect = "QPONMLKJIHGFEDCBA";
  for (char c : expect) put_literal(b, blk, static_cast<unsigned char>(c));
  test::DecodeResult r = test::decode_bytes(b.bytes(), 17);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text(expect));
}

// Literals 'a' 'b' 'c' and one match length, two bits each; positions 0 to 3 through a position
// code of symbols 0, 1, 2 with lengths 1, 2, 2.
Block small_match_block(uint32_t count, unsigned match_length) {
  Block blk{count};
  blk.litlen = lengths_of({{'a', 2}, {'b', 2}, {'c', 2}, {match_length + 253, 2}});
  blk.position = lengths_of({{0, 1}, {1, 2}, {2, 2}}, POSITION_SYMBOLS);
  return blk;
}

TEST(WindowDecoder, OverlappingMatchesRepeatTheirPattern) {
  struct Case {
    const char* name;
    unsigned position;
    const char* expect;
  } cases[] = {
      {"distance 1 repeats the last byte", 0, "abcccccccccccc"},
      {"distance 2 (position symbol 1, no extra bits)", 1, "abcbcbcbcbcbcb"},
      {"distance 3", 2, "abcabcabcabcab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block blk = small_match_block(4, 11);
    TestBits b;
    put_header(b, blk);
    put_literal(b, blk, 'a');
    put_literal(b, blk, 'b');
    put_literal(b, blk, 'c');
    put_match(b, blk, 11, c.position);
    test::DecodeResult r = test::decode_bytes(b.bytes(), 14);
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_EQ(r.bytes, text(c.expect));
  }
}

TEST(WindowDecoder, EntryEndingWithItsBlockReadsNoFurtherHeader) {
  Block blk = small_match_block(3, 5);
  TestBits b;
  put_header(b, blk);
  put_literal(b, blk, 'a');
  put_literal(b, blk, 'b');
  put_match(b, blk, 5, 1);
  size_t bits = b.size();
  std::vector<uint8_t> stream = b.bytes();
  size_t entry_bytes = stream.size();
  stream.insert(stream.end(), {0x60, 0xEA, 0x00});  // the next header's mark
  test::DecodeResult r = test::decode_bytes(stream, 7, static_cast<int32_t>(entry_bytes));
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("abababa"));
  EXPECT_EQ(r.stream_position, entry_bytes);
  EXPECT_EQ(r.compressed_left, 0);
  EXPECT_LE(entry_bytes * 8, bits + 7);
}

TEST(WindowDecoder, StreamStopsWhereASixteenBitLookAheadReaderStops) {
  // With padding behind the data, the decoder leaves it unread and counted.
  Block blk = small_match_block(2, 5);
  TestBits b;
  put_header(b, blk);
  put_literal(b, blk, 'c');
  put_match(b, blk, 5, 0);
  size_t consumed = b.size();
  std::vector<uint8_t> stream = b.bytes();
  stream.resize(stream.size() + 10, 0x77);
  test::DecodeResult r = test::decode_bytes(stream, 6);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("cccccc"));
  size_t taken = (consumed + 16 + 7) / 8;
  EXPECT_EQ(r.stream_position, taken);
  EXPECT_EQ(r.compressed_left, static_cast<int32_t>(stream.size() - taken));
  EXPECT_EQ(r.sizes_at_progress, std::vector<int32_t>{static_cast<int32_t>(stream.size() - 2)});
}

// One block: the literal 'a', then 110 matches of 256 at distance 1 (28161 bytes, more than a
// window). Returns the bits of the block header.
size_t put_repeated_a(TestBits& b) {
  Block blk{1 + 110};
  blk.litlen = lengths_of({{'a', 1}, {509, 1}});
  blk.position_single = 0;
  put_header(b, blk);
  size_t header_bits = b.size();
  put_literal(b, blk, 'a');
  for (int i = 0; i < 110; ++i) put_match(b, blk, 256, 0);
  return header_bits;
}

TEST(WindowDecoder, FlushInsideAMatchAndSourceWrap) {
  // 'a', then matches of 256 at distance 1: the 104th crosses the window's end at 26624.
  TestBits b;
  size_t header_bits = put_repeated_a(b);
  std::vector<uint8_t> stream = b.bytes();
  const int32_t total = 1 + 110 * 256;
  test::DecodeResult r = test::decode_bytes(stream, total);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, std::vector<uint8_t>(total, 'a'));
  ASSERT_EQ(r.progress.size(), 2u);
  EXPECT_EQ(r.progress[1], 1 + 104 * 256);  // the whole crossing match is counted
  // Give the entry padding, so that the count at the flush is not yet down to 0.
  stream.resize(stream.size() + 20, 0);
  r = test::decode_bytes(stream, total);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  ASSERT_EQ(r.sizes_at_progress.size(), 2u);
  size_t consumed = header_bits + 1 + 104;
  EXPECT_EQ(r.sizes_at_progress[1], static_cast<int32_t>(stream.size() - (consumed + 16 + 7) / 8));
  EXPECT_EQ(r.compressed_left,
            static_cast<int32_t>(stream.size() - (header_bits + 1 + 110 + 16 + 7) / 8));
}

// 26624 literals of varied value (8-bit codes; literal 255 and one match length with 9 bits),
// then matches at the given positions through the position code's symbol 15 (14 extra bits).
struct FarCase {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> history;
};
FarCase far_match_stream(std::initializer_list<unsigned> positions, unsigned length) {
  Block blk{static_cast<uint32_t>(WORK_BUFFER_SIZE + positions.size())};
  blk.litlen.assign(LITLEN_SYMBOLS, 0);
  for (unsigned s = 0; s < 255; ++s) blk.litlen[s] = 8;
  blk.litlen[255] = 9;
  blk.litlen[length + 253] = 9;
  blk.position_single = 15;
  TestBits b;
  put_header(b, blk);
  FarCase fc;
  for (size_t i = 0; i < WORK_BUFFER_SIZE; ++i) {
    uint8_t v = static_cast<uint8_t>((i * 7 + i / 251) % 255);
    fc.history.push_back(v);
    put_literal(b, blk, v);
  }
  for (unsigned p : positions) {
    b.put(blk.litlen_codes[length + 253], 9);
    b.put(p - 16384, 14);
  }
  fc.stream = b.bytes();
  return fc;
}

TEST(WindowDecoder, PositionOf26623ReachesTheWholeWindowBack) {
  FarCase fc = far_match_stream({26623, 26614}, 10);
  test::DecodeResult r = test::decode_bytes(fc.stream, WORK_BUFFER_SIZE + 20);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  std::vector<uint8_t> expect = fc.history;
  // The first copies the window's first ten bytes onto themselves; the second, from write
  // position 10, reads ahead of it at index 19, the bytes of 26615 back.
  expect.insert(expect.end(), fc.history.begin(), fc.history.begin() + 10);
  expect.insert(expect.end(), fc.history.begin() + 19, fc.history.begin() + 29);
  EXPECT_EQ(r.bytes, expect);
}

TEST(WindowDecoder, WriteFailureStopsAtOnce) {
  TestBits b;
  put_repeated_a(b);
  std::vector<uint8_t> stream = b.bytes();
  ArchiveStream in;
  in.open_memory(stream.data(), stream.size());
  ArchiveHeader header;
  header.original_size = 1 + 110 * 256;
  header.compressed_size = static_cast<int32_t>(stream.size());
  test::RecordingOutput out;
  out.fail_at_block = 1;
  static WindowDecoder decoder;
  std::vector<uint8_t> window(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
  EXPECT_EQ(expand_entry(decoder, in, header, "", window.data(), out), DecodeStatus::write_failed);
  EXPECT_EQ(out.block_sizes.size(), 1u);
}

TEST(WindowDecoder, EmptyEntryReportsZeroAndDrawsTwoBytes) {
  struct Case {
    int32_t compressed;
    uint64_t position;
    int32_t left;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {5, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compressed);
    test::DecodeResult r = test::decode_bytes({1, 2, 3, 4, 5}, 0, c.compressed);
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.progress, std::vector<int32_t>{0});
    EXPECT_EQ(r.stream_position, c.position);
    EXPECT_EQ(r.compressed_left, c.left);
  }
}

TEST(WindowDecoder, GarbledStreamDecodesWithItsPassword) {
  Block blk = small_match_block(4, 11);
  TestBits b;
  put_header(b, blk);
  put_literal(b, blk, 'a');
  put_literal(b, blk, 'b');
  put_literal(b, blk, 'c');
  put_match(b, blk, 11, 2);
  std::vector<uint8_t> stream = b.bytes();
  const std::string password = "key";
  const uint8_t modifier = 0x41;
  for (size_t i = 0; i < stream.size(); ++i)
    stream[i] ^= static_cast<uint8_t>(modifier + password[i % password.size()]);
  test::DecodeResult r = test::decode_bytes(stream, 14, -1, true, password, modifier);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("abcabcabcabcab"));
  test::DecodeResult wrong = test::decode_bytes(stream, 14, -1, true, "kez", modifier);
  EXPECT_FALSE(wrong.status == DecodeStatus::ok && wrong.bytes == r.bytes);
}

TEST(WindowDecoder, LengthsBeyondTheSymbolCountAreIgnored) {
  // A position-code count of 20: three lengths past symbol 16 are read and take no part.
  TestBits b;
  b.put(1, 16).single_small(0).put(0, 9).put('q', 9);
  b.put(20, 5);
  b.small_length(1).small_length(1);
  for (int i = 2; i < 17; ++i) b.small_length(0);
  b.small_length(9).small_length(3).small_length(20);
  test::DecodeResult r = test::decode_bytes(b.bytes(), 1);
  ASSERT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.bytes, text("q"));
}

TEST(WindowDecoder, LitlenListsEndAtTheirLastSymbol) {
  // The literal/length list has 510 places: a count of 510 fills it exactly, while a count of
  // 511 would put a length beyond it, which no well-formed stream does.
  struct Case {
    unsigned count;
    DecodeStatus status;
  } cases[] = {{510, DecodeStatus::ok}, {511, DecodeStatus::bad_data}};
  for (const Case& c : cases) {
    TestBits b;
    b.put(1, 16);
    put_standard_precode(b);
    b.put(c.count, 9);
    // 'A' and 'B' at length 1; everything else zero, one length at a time (symbol 0, bit 0).
    for (unsigned i = 0; i < c.count; ++i) {
      if (i == 'A' || i == 'B')
        b.put(16, 5);
      else
        b.put(0, 1);
    }
    b.single_small(0);
    b.put(1, 1);  // 'B'
    test::DecodeResult r = test::decode_bytes(b.bytes(), 1);
    ASSERT_EQ(r.status, c.status) << c.count;
    if (c.status == DecodeStatus::ok) {
      EXPECT_EQ(r.bytes, text("B"));
    }
  }
}

// Matches of every short distance and of every length up to 40, and the longest ones, among far
// ones and literals, over several windows (so that many cross a window's end): the output is
// that of copying byte by byte.
TEST(WindowDecoder, MatchesOfEveryDistanceAndLengthCopyLikeTheByteLoop) {
  // Every literal/length symbol has a code (two of 8 bits, the rest 9), every position symbol
  // too (fifteen of 4 bits, two of 5).
  Block blk{0};
  blk.litlen.assign(LITLEN_SYMBOLS, 9);
  blk.litlen[0] = blk.litlen[1] = 8;
  blk.position.assign(POSITION_SYMBOLS, 4);
  blk.position[15] = blk.position[16] = 5;
  const std::vector<unsigned> lengths = [] {
    std::vector<unsigned> v;
    for (unsigned n = 3; n <= 40; ++n) v.push_back(n);
    for (unsigned n : {63u, 64u, 65u, 100u, 255u, 256u}) v.push_back(n);
    return v;
  }();
  struct Op {
    unsigned literal_or_length;  // below 256 a literal
    unsigned position;
  };
  std::vector<Op> ops;
  std::vector<uint8_t> expect;
  std::mt19937 rng(5);
  size_t step = 0;
  while (expect.size() < 4 * WORK_BUFFER_SIZE + 1000) {
    if (expect.size() < 300 || rng() % 4 == 0) {
      uint8_t v = static_cast<uint8_t>(rng());
      ops.push_back({v, 0});
      expect.push_back(v);
      continue;
    }
    unsigned length = lengths[step % lengths.size()];
    size_t reach = std::min(expect.size(), WORK_BUFFER_SIZE);
    size_t distance = step % 3 == 2 ? 1 + rng() % reach : 1 + (step / 3) % 40;
    ++step;
    ops.push_back({length + 253, static_cast<unsigned>(distance - 1)});
    for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
  }
  ASSERT_LT(ops.size(), MAX_BLOCK_SYMBOLS);
  blk.count = static_cast<uint32_t>(ops.size());
  TestBits b;
  put_header(b, blk);
  for (const Op& op : ops) {
    if (op.literal_or_length < 256)
      put_literal(b, blk, op.literal_or_length);
    else
      put_match(b, blk, op.literal_or_length - 253, op.position);
  }
  test::DecodeResult r = test::decode_bytes(b.bytes(), static_cast<int32_t>(expect.size()));
  ASSERT_EQ(r.status, DecodeStatus::ok);
  ASSERT_EQ(r.bytes.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(r.bytes[i], expect[i]) << "byte " << i;
  EXPECT_EQ(r.progress.size(), 1 + expect.size() / WORK_BUFFER_SIZE);
}

// Each stream is refused as bad data, not decoded, whatever follows it.
TEST(WindowDecoder, BadDataIsRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    int32_t original_size;
  };
  std::vector<Case> cases;
  {
    TestBits b;  // pre-code of one length-1 symbol: code space half empty
    b.put(1, 16).put(1, 5).small_length(1);
    cases.push_back({"incomplete pre-code", b.bytes(), 1});
  }
  {
    TestBits b;  // a pre-code length of 17
    b.put(1, 16).put(2, 5).small_length(17).small_length(1);
    cases.push_back({"length above 16", b.bytes(), 1});
  }
  {
    TestBits b;  // four lengths of 1: twice the code space, a 16-bit sum of 0
    b.put(1, 16).put(4, 5).small_length(1).small_length(1).small_length(1).put(0, 2);
    b.small_length(1);
    cases.push_back({"over-full pre-code wrapping to zero", b.bytes(), 1});
  }
  {
    TestBits b;  // one-symbol literal/length code of symbol 510
    b.put(1, 16).single_small(0).put(0, 9).put(510, 9).single_small(0);
    cases.push_back({"one-symbol literal/length code beyond 509", b.bytes(), 1});
  }
  {
    TestBits b;  // one-symbol pre-code of symbol 19, then a literal/length list to read with it
    b.put(1, 16).single_small(19).put(5, 9);
    cases.push_back({"one-symbol pre-code beyond 18", b.bytes(), 1});
  }
  {
    TestBits b;  // pre-code lengths all zero (count 2), used by a literal/length list
    b.put(1, 16).put(2, 5).small_length(0).small_length(0).put(5, 9);
    cases.push_back({"all-zero pre-code looked up", b.bytes(), 1});
  }
  {
    Block blk = small_match_block(2, 5);  // then a position code naming symbol 17
    blk.position_single = 17;
    TestBits b;
    put_header(b, blk);
    put_literal(b, blk, 'a');
    put_match(b, blk, 5, 0);
    cases.push_back({"one-symbol position code beyond 16", b.bytes(), 6});
  }
  {
    TestBits b;  // an all-zero position list, then a match
    Block blk = small_match_block(2, 5);
    blk.position.assign(POSITION_SYMBOLS, 0);
    put_header(b, blk);
    put_literal(b, blk, 'a');
    put_literal(b, blk, 5 + 253);
    cases.push_back({"all-zero position code looked up", b.bytes(), 6});
  }
  {
    Block blk = small_match_block(1, 5);
    TestBits b;
    put_header(b, blk);
    put_match(b, blk, 5, 0);
    cases.push_back({"match before the first byte", b.bytes(), 5});
  }
  {
    Block blk = small_match_block(3, 5);
    TestBits b;
    put_header(b, blk);
    put_literal(b, blk, 'a');
    put_literal(b, blk, 'b');
    put_match(b, blk, 5, 2);  // distance 3 with two bytes produced
    cases.push_back({"match reaching past the entry's start", b.bytes(), 7});
  }
  cases.push_back({"position of 26624", far_match_stream({26624}, 10).stream,
                   static_cast<int32_t>(WORK_BUFFER_SIZE + 10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::decode_bytes(c.stream, c.original_size).status, DecodeStatus::bad_data);
  }
}

}  // namespace
}  // namespace roriza
