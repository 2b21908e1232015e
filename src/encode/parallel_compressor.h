// Segment compression on several threads: segments of one entry or of many are queued in the
// order their bit streams go out, compressed concurrently, and handed back in that same order.
// A segment's result does not depend on the thread count, so neither does the output.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "encode/compressor.h"

namespace roriza {

// A segment to compress: data[0, size) with data[-history, 0) before it as history. `owner`,
// when set, keeps those bytes alive until the segment is done.
struct SegmentJob {
  std::shared_ptr<const void> owner;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t history = 0;
  int method = 1;
};

// The number of threads to use when none is asked for: the online CPUs, at least 1.
unsigned default_thread_count();

class ParallelCompressor {
 public:
  // With threads of 0 or 1 no thread is started: each segment is compressed by next().
  explicit ParallelCompressor(unsigned threads);
  ~ParallelCompressor();
  ParallelCompressor(const ParallelCompressor&) = delete;
  ParallelCompressor& operator=(const ParallelCompressor&) = delete;

  // Queues a segment behind the ones queued before; returns at once. The caller bounds the
  // memory held by taking results with next() once in_flight() reaches its limit.
  void submit(SegmentJob job);
  // The bits of the oldest segment not yet taken, waiting until it is compressed. At least one
  // segment must be in flight.
  CompressedBits next();
  // Segments queued and not yet taken.
  size_t in_flight() const { return submitted_ - taken_; }
  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

 private:
  void work();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable result_ready_;
  std::deque<std::pair<uint64_t, SegmentJob>> jobs_;   // sequence number, job
  std::deque<std::optional<CompressedBits>> results_;  // from sequence taken_ on
  uint64_t submitted_ = 0;
  uint64_t taken_ = 0;
  bool stopping_ = false;
};

// The stream compress_data makes, with the segments compressed on `threads` threads.
std::vector<uint8_t> compress_data_parallel(const uint8_t* data, size_t size, int method,
                                            unsigned threads);

}  // namespace roriza
