// Parallel segment compression: the same bytes as one thread at any thread count, results in
// the order queued when segments of several entries are in flight, and segment buffers kept
// alive by their jobs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bit_writer_helper.h"
#include "encode/compressor.h"
#include "encode/parallel_compressor.h"

namespace roriza {
namespace {

// Text-like bytes with a stretch of noise, so segments differ in size and content.
std::vector<uint8_t> sample_bytes(size_t n, uint32_t seed) {
  static const char* words[] = {"thread ",  "order ", "of ",   "the ",   "queue, ",
                                "result\n", "bytes ", "same ", "every ", "count. "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    if (v.size() % 300000 < 20000) {
      v.push_back(static_cast<uint8_t>(rng()));
      continue;
    }
    const char* w = words[rng() % 10];
    while (*w != 0 && v.size() < n) v.push_back(static_cast<uint8_t>(*w++));
  }
  return v;
}

TEST(ParallelCompressor, OutputDoesNotDependOnTheThreadCount) {
  struct Case {
    int method;
    size_t size;
  };
  // Method 3 over several segments and a short last one; the optimal parse over one boundary.
  const Case cases[] = {{3, 3 * COMPRESS_SEGMENT_BYTES + 4321}, {2, COMPRESS_SEGMENT_BYTES + 999}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data = sample_bytes(c.size, static_cast<uint32_t>(c.method));
    std::vector<uint8_t> one = compress_data(data.data(), data.size(), c.method);
    test::DecodeResult r = test::decode_bytes(one, static_cast<int32_t>(data.size()));
    ASSERT_EQ(r.status, DecodeStatus::ok);
    ASSERT_TRUE(r.bytes == data);
    for (unsigned threads : {1u, 2u, 4u, 7u}) {
      SCOPED_TRACE("method " + std::to_string(c.method) + ", " + std::to_string(threads) +
                   " threads");
      EXPECT_TRUE(compress_data_parallel(data.data(), data.size(), c.method, threads) == one);
    }
  }
}

TEST(ParallelCompressor, SegmentsOfSeveralEntriesComeBackInQueueOrder) {
  // Three entries, their segments queued one entry after the other, the buffers owned by the
  // jobs alone once queued; the joined results of each entry are its own stream.
  const size_t sizes[] = {2 * COMPRESS_SEGMENT_BYTES + 10, 5000, COMPRESS_SEGMENT_BYTES};
  std::vector<std::vector<uint8_t>> expected;
  std::vector<size_t> segments;
  ParallelCompressor pool(4);
  for (size_t e = 0; e < 3; ++e) {
    auto buffer = std::make_shared<std::vector<uint8_t>>(
        sample_bytes(sizes[e], static_cast<uint32_t>(10 + e)));
    expected.push_back(compress_data(buffer->data(), buffer->size(), 3));
    segments.push_back(0);
    for (size_t offset = 0; offset < buffer->size(); offset += COMPRESS_SEGMENT_BYTES) {
      SegmentJob job;
      job.owner = buffer;
      job.data = buffer->data() + offset;
      job.size = std::min(COMPRESS_SEGMENT_BYTES, buffer->size() - offset);
      job.history = std::min(offset, COMPRESS_HISTORY_BYTES);
      job.method = 3;
      pool.submit(std::move(job));
      ++segments.back();
    }
  }
  EXPECT_EQ(pool.in_flight(), 3u + 1u + 1u);
  for (size_t e = 0; e < 3; ++e) {
    SCOPED_TRACE(e);
    BitJoiner joiner;
    for (size_t s = 0; s < segments[e]; ++s) joiner.append(pool.next());
    EXPECT_TRUE(joiner.finish() == expected[e]);
  }
  EXPECT_EQ(pool.in_flight(), 0u);
}

TEST(ParallelCompressor, StopsWithSegmentsStillQueued) {
  std::vector<uint8_t> data = sample_bytes(4 * COMPRESS_SEGMENT_BYTES, 3);
  ParallelCompressor pool(2);
  for (size_t offset = 0; offset < data.size(); offset += COMPRESS_SEGMENT_BYTES)
    pool.submit(SegmentJob{nullptr, data.data() + offset, COMPRESS_SEGMENT_BYTES,
                           std::min(offset, COMPRESS_HISTORY_BYTES), 3});
  BitJoiner joiner;
  joiner.append(pool.next());
  CompressedBits first = compress_segment(data.data(), COMPRESS_SEGMENT_BYTES, 0, 3);
  BitJoiner alone;
  alone.append(first);
  EXPECT_TRUE(joiner.finish() == alone.finish());
  // The destructor ends the workers without waiting for the rest to be taken.
}

}  // namespace
}  // namespace roriza
