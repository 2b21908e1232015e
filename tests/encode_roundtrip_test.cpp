// Round trips of the compressor through the window decoder, at every method, over data that
// exercises literals, long and overlapping matches, window wrap, block limits and flushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

struct Case {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"empty", {}});
  c.push_back({"one_byte", {0x41}});
  c.push_back({"two_bytes", {0x00, 0xFF}});
  c.push_back({"all_zero_300k", std::vector<uint8_t>(300000, 0)});
  c.push_back({"all_0xAB_window", std::vector<uint8_t>(WORK_BUFFER_SIZE, 0xAB)});
  c.push_back({"text_100k", text_bytes(100000, 1)});
  c.push_back({"random_70k", random_bytes(70000, 2)});
  c.push_back({"random_4letters_200k", random_bytes(200000, 3, 4)});
  c.push_back({"text_3_windows", text_bytes(3 * WORK_BUFFER_SIZE, 4)});
  c.push_back({"text_window_plus_one", text_bytes(WORK_BUFFER_SIZE + 1, 5)});
  // Over 65536 symbols in one chunk: incompressible bytes become one literal each.
  c.push_back({"random_300k", random_bytes(300000, 6)});
  // A pattern repeating at the window's full reach and just beyond it.
  std::vector<uint8_t> far = random_bytes(WORK_BUFFER_SIZE, 7);
  std::vector<uint8_t> repeated = far;
  repeated.insert(repeated.end(), far.begin(), far.end());
  repeated.push_back(1);
  repeated.insert(repeated.end(), far.begin(), far.end());
  c.push_back({"repeat_at_window_distance", repeated});
  // Text, noise, then text again, each longer than a chunk: where the data changes its kind, the
  // costs a chunk starts from are far off, and the optimal parse takes a pass more.
  std::vector<uint8_t> mixed = text_bytes(150000, 8);
  const std::vector<uint8_t> noise_part = random_bytes(150000, 9);
  const std::vector<uint8_t> text_again = text_bytes(150000, 10);
  mixed.insert(mixed.end(), noise_part.begin(), noise_part.end());
  mixed.insert(mixed.end(), text_again.begin(), text_again.end());
  c.push_back({"text_noise_text", mixed});
  return c;
}

TEST(EncodeRoundTrip, EveryMethodDecodesToTheInput) {
  for (const Case& c : cases()) {
    for (int method = 1; method <= 3; ++method) {
      SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method));
      std::vector<uint8_t> packed = compress_data(c.data.data(), c.data.size(), method);
      // Bytes behind the entry's data must not be drawn: a marker follows it in the stream.
      std::vector<uint8_t> stream = packed;
      stream.push_back(0x5A);
      stream.push_back(0xA5);
      test::DecodeResult r = test::decode_bytes(stream, static_cast<int32_t>(c.data.size()),
                                                static_cast<int32_t>(packed.size()));
      ASSERT_EQ(r.status, DecodeStatus::ok);
      EXPECT_TRUE(r.bytes == c.data);
      EXPECT_EQ(r.compressed_left, 0);
      EXPECT_EQ(r.stream_position, packed.size());
      // A report at the start and one per full window.
      EXPECT_EQ(r.progress.size(), 1 + c.data.size() / WORK_BUFFER_SIZE);
    }
  }
}

TEST(EncodeRoundTrip, RedundantDataShrinksAndMethodOneIsSmallest) {
  std::vector<uint8_t> text = text_bytes(200000, 9);
  size_t sizes[4] = {};
  for (int method = 1; method <= 3; ++method)
    sizes[method] = compress_data(text.data(), text.size(), method).size();
  EXPECT_LT(sizes[3], text.size() / 3);
  EXPECT_LE(sizes[1], sizes[2]);
  EXPECT_LE(sizes[2], sizes[3]);
}

TEST(EncodeRoundTrip, SizesAtMultiplesOfTheWindow) {
  for (size_t k = 1; k <= 3; ++k) {
    std::vector<uint8_t> data = text_bytes(k * WORK_BUFFER_SIZE, static_cast<uint32_t>(k));
    std::vector<uint8_t> packed = compress_data(data.data(), data.size(), 2);
    test::DecodeResult r = test::decode_bytes(packed, static_cast<int32_t>(data.size()));
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_TRUE(r.bytes == data);
    // A flush inside a match counts the whole match; the last one ends the data exactly.
    ASSERT_EQ(r.progress.size(), k + 1);
    EXPECT_EQ(r.progress[0], 0);
    for (size_t i = 1; i < k; ++i) {
      EXPECT_GE(r.progress[i], static_cast<int32_t>(i * WORK_BUFFER_SIZE));
      EXPECT_LT(r.progress[i], static_cast<int32_t>(i * WORK_BUFFER_SIZE + MAX_MATCH_LENGTH));
    }
    EXPECT_EQ(r.progress[k], static_cast<int32_t>(k * WORK_BUFFER_SIZE));
  }
}

// An output that offers places in its own memory the way a file writer's buffers do: a few
// windows one behind the other in a stretch, then a fresh stretch, with now and then no place at
// all. Every stretch is allocated to the exact room promised, and whatever the decoder may no
// longer rely on is overwritten before the next place is given.
class PlacingOutput : public test::RecordingOutput {
 public:
  PlacingOutput(size_t windows_per_stretch, size_t no_place_every)
      : per_stretch_(windows_per_stretch), no_place_every_(no_place_every) {}

  uint8_t* output_place(size_t length, size_t front, size_t back) override {
    EXPECT_EQ(length, WORK_BUFFER_SIZE);
    asked_ += 1;
    if (no_place_every_ != 0 && asked_ % no_place_every_ == 0) {
      given_ = nullptr;
      return nullptr;
    }
    if (stretches_.empty() || used_ == per_stretch_) {
      // Only the stretch holding the last window may still be read.
      if (stretches_.size() >= 2) scribble(stretches_[stretches_.size() - 2]);
      stretches_.emplace_back(front + per_stretch_ * length + back);
      used_ = 0;
      front_ = front;
    }
    std::vector<uint8_t>& stretch = stretches_.back();
    given_ = stretch.data() + front_ + used_ * length;
    // The free room before a fresh stretch's place, and any window before the last one.
    size_t keep_from = used_ == 0 ? front_ : front_ + (used_ - 1) * length;
    std::fill(stretch.begin(), stretch.begin() + static_cast<ptrdiff_t>(keep_from), 0xEE);
    used_ += 1;
    return given_;
  }

  bool write_output_block(const uint8_t* data, size_t length) override {
    if (given_ != nullptr) {
      EXPECT_EQ(data, given_) << "block " << block_sizes.size();
    }
    return RecordingOutput::write_output_block(data, length);
  }

 private:
  static void scribble(std::vector<uint8_t>& stretch) {
    std::fill(stretch.begin(), stretch.end(), 0xEE);
  }

  size_t per_stretch_;
  size_t no_place_every_;
  std::vector<std::vector<uint8_t>> stretches_;
  size_t used_ = 0;
  size_t front_ = 0;
  size_t asked_ = 0;
  uint8_t* given_ = nullptr;
};

TEST(EncodeRoundTrip, DecodingIntoTheOutputsPlacesGivesTheSameBytes) {
  struct Layout {
    size_t windows_per_stretch;
    size_t no_place_every;
  } layouts[] = {{1, 0}, {2, 0}, {5, 0}, {3, 4}, {2, 2}};
  std::vector<uint8_t> text = text_bytes(12 * WORK_BUFFER_SIZE + 777, 21);
  std::vector<uint8_t> zeros(5 * WORK_BUFFER_SIZE + 3, 0);
  std::vector<uint8_t> repeated = cases().back().data;  // repeats at the window's full reach
  for (const std::vector<uint8_t>* data : {&text, &zeros, &repeated}) {
    std::vector<uint8_t> packed = compress_data(data->data(), data->size(), 1);
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::to_string(data->size()) + " bytes, " +
                   std::to_string(l.windows_per_stretch) + " windows a stretch, no place every " +
                   std::to_string(l.no_place_every));
      ArchiveStream stream;
      stream.open_memory(packed.data(), packed.size());
      ArchiveHeader header;
      header.original_size = static_cast<int32_t>(data->size());
      header.compressed_size = static_cast<int32_t>(packed.size());
      PlacingOutput out(l.windows_per_stretch, l.no_place_every);
      static WindowDecoder decoder;
      std::vector<uint8_t> work(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
      ASSERT_EQ(expand_entry(decoder, stream, header, "", work.data(), out), DecodeStatus::ok);
      EXPECT_TRUE(out.bytes == *data);
      EXPECT_EQ(out.progress.size(), 1 + data->size() / WORK_BUFFER_SIZE);
    }
  }
}

// From a file, behind other data and followed by the next header, garbled or not: the entry
// crosses many stream buffers and the stream must end up right behind it.
TEST(EncodeRoundTrip, FromAFileTheStreamEndsBehindTheEntry) {
  std::vector<uint8_t> data = text_bytes(300000, 11);
  std::vector<uint8_t> packed = compress_data(data.data(), data.size(), 3);
  const std::string password = "pass word";
  const uint8_t modifier = 0x9C;
  for (bool garbled : {false, true}) {
    SCOPED_TRACE(garbled ? "garbled" : "plain");
    std::vector<uint8_t> entry = packed;
    if (garbled)
      for (size_t i = 0; i < entry.size(); ++i)
        entry[i] ^= static_cast<uint8_t>(modifier + password[i % password.size()]);
    const size_t before = 5001;
    std::string path = testing::TempDir() + "/roriza_codec_roundtrip.bin";
    {
      std::ofstream f(path, std::ios::binary);
      std::vector<uint8_t> lead(before, 0x33);
      f.write(reinterpret_cast<const char*>(lead.data()), static_cast<std::streamsize>(before));
      f.write(reinterpret_cast<const char*>(entry.data()),
              static_cast<std::streamsize>(entry.size()));
      f.write("\x60\xEA", 2);
    }
    ArchiveStream stream;
    ASSERT_TRUE(stream.open(path));
    ASSERT_TRUE(stream.seek(before));
    ArchiveHeader header;
    header.original_size = static_cast<int32_t>(data.size());
    header.compressed_size = static_cast<int32_t>(entry.size());
    header.garbled = garbled;
    header.garble_modifier = modifier;
    test::RecordingOutput out;
    static WindowDecoder decoder;
    std::vector<uint8_t> window(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
    ASSERT_EQ(expand_entry(decoder, stream, header, password, window.data(), out),
              DecodeStatus::ok);
    EXPECT_TRUE(out.bytes == data);
    EXPECT_EQ(header.compressed_size, 0);
    EXPECT_EQ(stream.tell(), before + entry.size());
    EXPECT_EQ(stream.read_byte(), 0x60);
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace roriza
