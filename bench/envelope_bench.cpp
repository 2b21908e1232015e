// The envelope's file digest over a buffer of the stream's size and over a large one; crc_bench
// times the CRC-32 block update over the same bytes. The digest is one serial chain per byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "envelope/envelope_digest.h"

namespace {

using namespace roriza;

// The bytes crc_bench uses, so that the two rates compare.
std::vector<uint8_t> bench_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::generate(v.begin(), v.end(), std::mt19937(1));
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
BENCHMARK(BM_EnvelopeDigestBlock)->Arg(ARCHIVE_BUFFER_SIZE)->Arg(WORK_BUFFER_SIZE)->Arg(1 << 20);

// A lower bound for any form of the digest: only the steps of its chain that no form can leave
// out or run side by side, the table step of S0, the multiplication of S1 and the table step
// that follows it, each waiting for the one before, with the additions and the crossing of the
// halves dropped. Whatever the digest's code does, a byte cannot cost less than this.
void BM_DigestChainBound(benchmark::State& state) {
  build_crc_table();
  std::vector<uint8_t> data = bench_bytes(static_cast<size_t>(state.range(0)));
  uint32_t a = DIGEST_START_WORDS[0];
  uint32_t b = DIGEST_START_WORDS[1];
  for (auto _ : state) {
    for (uint8_t c : data) {
      a = crc_step(a, c);
      b = b * (a | 1u) + DIGEST_ADDEND;
      a = crc_step(b, static_cast<uint8_t>(a));
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DigestChainBound)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
