// The envelope's file digest over a buffer of the stream's size and over a large one, against
// the CRC-32 block update of the same bytes: the digest is one serial chain per byte, the CRC
// folds eight bytes per step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "envelope/envelope_digest.h"

namespace {

using namespace roriza;

std::vector<uint8_t> bench_bytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void BM_EnvelopeDigestBlock(benchmark::State& state) {
  build_crc_table();
  std::vector<uint8_t> data = bench_bytes(static_cast<size_t>(state.range(0)));
  EnvelopeDigest d;
  digest_init(d);
  for (auto _ : state) {
    digest_update_block(d, data.data(), data.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnvelopeDigestBlock)->Arg(ARCHIVE_BUFFER_SIZE)->Arg(1 << 20);

void BM_CrcUpdateBlockSameBytes(benchmark::State& state) {
  build_crc_table();
  std::vector<uint8_t> data = bench_bytes(static_cast<size_t>(state.range(0)));
  uint32_t reg = CRC_START;
  for (auto _ : state) {
    crc_update_block(reg, data.data(), data.size());
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcUpdateBlockSameBytes)->Arg(ARCHIVE_BUFFER_SIZE)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
