#include "pack/segment_runner.h"

namespace roriza {

void SegmentRunner::compress(const uint8_t* data, const size_t* sizes, size_t count, size_t history,
                             int method, CompressedBits* results) {
  for (size_t i = 0; i < count; ++i) {
    size_t offset = i * COMPRESS_SEGMENT_BYTES;
    results[i] = compress_segment(data + offset, sizes[i], history + offset, method);
  }
}

}  // namespace roriza
