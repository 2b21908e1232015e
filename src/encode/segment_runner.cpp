#include "encode/segment_runner.h"

namespace roriza {

void SegmentRunner::compress(const uint8_t* data, const size_t* sizes, size_t count, size_t history,
                             int method, CompressedBits* results) {
  // The batch's buffer outlives the call, so the jobs need no owner of their bytes.
  start(data, sizes, count, history, method);
  finish(results, count);
}

void SegmentRunner::start(const uint8_t* data, const size_t* sizes, size_t count, size_t history,
                          int method) {
  for (size_t i = 0; i < count; ++i) {
    size_t offset = i * COMPRESS_SEGMENT_BYTES;
    SegmentJob job;
    job.data = data + offset;
    job.size = sizes[i];
    job.history = history + offset;
    job.method = method;
    pool_.submit(std::move(job));
  }
}

void SegmentRunner::finish(CompressedBits* results, size_t count) {
  for (size_t i = 0; i < count; ++i) results[i] = pool_.next();
}

}  // namespace roriza
