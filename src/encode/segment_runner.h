// Who compresses the segments of an entry: the entry writer hands over a batch of consecutive
// segments (each with all data before it in the same buffer as history) and joins the results
// in order. With one thread they are done one after the other on the caller's thread; with more,
// a batch holds one segment per thread and they are compressed at once. A segment's output
// depends only on its bytes and its history, so the archive is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/compressor.h"
#include "encode/parallel_compressor.h"

namespace roriza {

class SegmentRunner {
 public:
  // `spare` segments are queued beyond one per thread (at least one), so that a thread that
  // finishes early finds another while the oldest is still compressing; each costs a segment
  // and its history in memory.
  explicit SegmentRunner(unsigned threads = 1, size_t spare = 1)
      : pool_(threads), batch_(threads > 1 ? threads : 1), spare_(spare > 1 ? spare : 1) {}
  // How many segments are compressed at once: the threads, at least 1.
  size_t batch_segments() const { return batch_; }
  // How many segments the entry writer keeps queued: with one thread the one compressing and the
  // one read next; with more, one per thread and the spare ones.
  size_t segments_in_flight() const { return batch_ > 1 ? batch_ + spare_ : 2; }
  // Segment i begins at data + i * COMPRESS_SEGMENT_BYTES and is sizes[i] bytes long (all but
  // the last of a batch are full); data[-history, 0) is the entry's data just before the batch.
  // Fills results[0, count).
  void compress(const uint8_t* data, const size_t* sizes, size_t count, size_t history, int method,
                CompressedBits* results);
  // compress() in two halves, so that the caller can read the next batch meanwhile: start()
  // queues a batch (its bytes must stay unchanged until taken), finish() takes the results of
  // the oldest batch not yet taken, `count` of them, waiting for them.
  void start(const uint8_t* data, const size_t* sizes, size_t count, size_t history, int method);
  void finish(CompressedBits* results, size_t count);

 private:
  ParallelCompressor pool_;
  size_t batch_;
  size_t spare_;
};

}  // namespace roriza
