// The envelope's file digest over a buffer of the stream's size and over a large one; crc_bench
// times the CRC-32 block update over the same bytes. The digest is one serial chain per byte;
// the core's clock, measured, turns its rate into cycles per byte.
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

// The three steps that the byte form of the digest runs one after the other, a table step on
// S0, the multiplication of S1 and the table step that follows it, as a chain alone, with the
// additions and the crossing of the halves dropped. It shows what such a chain costs on this
// machine, nothing more: it is no bound, the block form takes parts of these steps beside its
// chain (a table step of a sum splits into the steps of its terms).
void BM_ThreeStepChain(benchmark::State& state) {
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
BENCHMARK(BM_ThreeStepChain)->Arg(1 << 20);

// The core's clock as it runs (not the nominal one the library reports): a chain of dependent
// additions, one cycle each. Its items per second are cycles per second; bench/envelope_bench.sh
// turns rates into cycles per byte with it where perf cannot count cycles.
void BM_CoreClock(benchmark::State& state) {
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr int64_t ADDS = 64 * 1024;
  uint64_t x = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < ADDS / 8; ++i) {
#if defined(__x86_64__)
      asm volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
#else
      asm volatile(
          "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
          "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1"
          : "+r"(x));
#endif
    }
  }
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ADDS);
#else
  state.SkipWithError("no chain of one-cycle additions for this processor");
#endif
}
BENCHMARK(BM_CoreClock);

}  // namespace

BENCHMARK_MAIN();
