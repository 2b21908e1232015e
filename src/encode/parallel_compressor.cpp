// The workers take jobs in queue order and put each result into the slot of its sequence
// number; next() waits for the oldest slot. Without workers next() compresses the oldest job
// itself, so one thread costs no synchronisation beyond an uncontended lock.
#include "encode/parallel_compressor.h"

#include <unistd.h>

#include <algorithm>

namespace roriza {

namespace {

CompressedBits run(const SegmentJob& job) {
  return compress_segment(job.data, job.size, job.history, job.method);
}

}  // namespace

unsigned default_thread_count() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online >= 1) return static_cast<unsigned>(online);
  return std::max(1u, std::thread::hardware_concurrency());
}

ParallelCompressor::ParallelCompressor(unsigned threads) {
  if (threads <= 1) return;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ParallelCompressor::~ParallelCompressor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  job_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ParallelCompressor::submit(SegmentJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.emplace_back(submitted_++, std::move(job));
    results_.emplace_back();
  }
  job_ready_.notify_one();
}

CompressedBits ParallelCompressor::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty()) {
    SegmentJob job = std::move(jobs_.front().second);
    jobs_.pop_front();
    results_.pop_front();
    ++taken_;
    lock.unlock();
    return run(job);
  }
  result_ready_.wait(lock, [this] { return results_.front().has_value(); });
  CompressedBits bits = std::move(*results_.front());
  results_.pop_front();
  ++taken_;
  return bits;
}

void ParallelCompressor::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping with nothing left
    auto [sequence, job] = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    CompressedBits bits = run(job);
    job.owner.reset();
    lock.lock();
    results_[static_cast<size_t>(sequence - taken_)] = std::move(bits);
    if (sequence == taken_) result_ready_.notify_all();
  }
}

std::vector<uint8_t> compress_data_parallel(const uint8_t* data, size_t size, int method,
                                            unsigned threads) {
  // The caller's bytes need no owner: every job is taken before this returns.
  ParallelCompressor pool(threads);
  BitJoiner joiner;
  // Enough segments queued to keep every thread busy while the oldest is taken.
  const size_t limit = std::max<size_t>(2, 2 * pool.threads());
  auto take = [&] { joiner.append(pool.next()); };
  for (size_t offset = 0; offset < size; offset += COMPRESS_SEGMENT_BYTES) {
    if (pool.in_flight() >= limit) take();
    SegmentJob job;
    job.data = data + offset;
    job.size = std::min(COMPRESS_SEGMENT_BYTES, size - offset);
    job.history = std::min(offset, COMPRESS_HISTORY_BYTES);
    job.method = method;
    pool.submit(std::move(job));
  }
  while (pool.in_flight() > 0) take();
  return joiner.finish();
}

}  // namespace roriza
