// Who compresses the segments of an entry: the entry writer hands over a batch of consecutive
// segments (each with all data before it in the same buffer as history) and joins the results
// in order. The plain runner does them one after the other; a runner with threads may do them
// at once, since a segment's output depends only on its bytes and its history.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/compressor.h"

namespace roriza {

class SegmentRunner {
 public:
  virtual ~SegmentRunner() = default;
  // How many segments one batch holds at most; the reading buffer is made that large.
  virtual size_t batch_segments() const { return 1; }
  // Segment i begins at data + i * COMPRESS_SEGMENT_BYTES and is sizes[i] bytes long (all but
  // the last of a batch are full); data[-history, 0) is the entry's data just before the batch.
  // Fills results[0, count).
  virtual void compress(const uint8_t* data, const size_t* sizes, size_t count, size_t history,
                        int method, CompressedBits* results);
};

}  // namespace roriza
