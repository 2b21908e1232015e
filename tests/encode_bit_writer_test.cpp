// The compressor's bit output: fields put one by one and fields added into reserved room (eight
// bytes stored at a time) give the same stream, whatever bits were pending when the room began.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encode/bit_writer.h"

namespace roriza {
namespace {

struct Field {
  uint32_t value;
  unsigned bits;
};

// Random fields of 0 to `widest` bits.
std::vector<Field> random_fields(size_t count, unsigned widest, std::mt19937& rng) {
  std::vector<Field> fields;
  for (size_t i = 0; i < count; ++i) {
    unsigned n = static_cast<unsigned>(rng() % (widest + 1));
    uint32_t value = n == 0 ? 0 : static_cast<uint32_t>(rng()) >> (32 - n);
    fields.push_back({value, n});
  }
  return fields;
}

// The stream of the fields, most significant bit first, the last byte padded with 0 bits.
std::vector<uint8_t> expected_bytes(const std::vector<Field>& fields) {
  std::vector<uint8_t> out;
  uint64_t bits = 0;
  for (const Field& f : fields) {
    for (unsigned i = f.bits; i-- > 0;) {
      if (bits % 8 == 0) out.push_back(0);
      if (((f.value >> i) & 1) != 0) out.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
  return out;
}

TEST(BitWriter, RoomSpanWritesWhatPutWrites) {
  std::mt19937 rng(11);
  // Before the span: 0 to 40 bits put one by one, so that the span starts at every count of
  // pending bits; inside it pairs of fields of up to 16 and 31 bits, flushed after each pair,
  // added one by one or joined into one field as the block writer adds them; after it more
  // fields put one by one.
  for (unsigned before = 0; before <= 40; ++before) {
    SCOPED_TRACE("bits before the span: " + std::to_string(before));
    std::vector<Field> head;
    for (unsigned left = before; left > 0;) {
      unsigned n = std::min(left, 1u + static_cast<unsigned>(rng() % 13));
      head.push_back({static_cast<uint32_t>(rng()) >> (32 - n), n});
      left -= n;
    }
    std::vector<Field> pairs;
    for (int i = 0; i < 200; ++i) {
      std::vector<Field> one = random_fields(1, 16, rng);
      std::vector<Field> two = random_fields(1, 31, rng);
      pairs.push_back(one[0]);
      pairs.push_back(two[0]);
    }
    std::vector<Field> tail = random_fields(30, 32, rng);

    BitWriter out;
    for (const Field& f : head) out.put(f.value, f.bits);
    {
      BitWriter::RoomSpan room(out, pairs.size() * 4);
      for (size_t i = 0; i < pairs.size(); i += 2) {
        if (i % 4 == 0) {
          room.add(pairs[i].value, pairs[i].bits);
          room.add(pairs[i + 1].value, pairs[i + 1].bits);
        } else {
          // Every other pair as one field of up to 47 bits.
          room.add((uint64_t{pairs[i].value} << pairs[i + 1].bits) | pairs[i + 1].value,
                   pairs[i].bits + pairs[i + 1].bits);
        }
        room.flush();
      }
    }
    for (const Field& f : tail) out.put(f.value, f.bits);

    std::vector<Field> all = head;
    all.insert(all.end(), pairs.begin(), pairs.end());
    all.insert(all.end(), tail.begin(), tail.end());
    uint64_t total = 0;
    for (const Field& f : all) total += f.bits;
    EXPECT_EQ(out.bits_written(), total);
    auto [bytes, bits] = out.finish_bits();
    EXPECT_EQ(bits, total);
    EXPECT_EQ(bytes, expected_bytes(all));
  }
}

// Spans one after another, empty ones among them, on a writer that starts with no room at all.
TEST(BitWriter, RoomSpansFollowEachOther) {
  std::mt19937 rng(12);
  BitWriter out;
  std::vector<Field> all;
  for (int span = 0; span < 50; ++span) {
    size_t pairs = span % 7 == 0 ? 0 : rng() % 40;
    std::vector<Field> fields = random_fields(2 * pairs, 24, rng);
    BitWriter::RoomSpan room(out, pairs * 6);
    for (size_t i = 0; i < fields.size(); i += 2) {
      room.add(fields[i].value, fields[i].bits);
      room.add(fields[i + 1].value, fields[i + 1].bits);
      room.flush();
    }
    all.insert(all.end(), fields.begin(), fields.end());
  }
  EXPECT_EQ(out.finish(), expected_bytes(all));
}

}  // namespace
}  // namespace roriza
