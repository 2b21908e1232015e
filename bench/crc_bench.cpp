// CRC-32 block update over buffers of the sizes the sink sees (a full window, a stored chunk's
// tail): the chosen way, each way on its own, and the byte-at-a-time step they must equal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archive/crc32.h"
#include "archive/crc32_fold.h"
#include "archive/format.h"

namespace {

using namespace roriza;

// envelope_bench draws its bytes from the same seed so that the rates compare; change both
// together.
std::vector<uint8_t> bench_bytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

template <void (*UPDATE)(uint32_t&, const uint8_t*, size_t)>
void BM_CrcUpdate(benchmark::State& state) {
  build_crc_table();
  // Must come before the first call of UPDATE, since running instructions the CPU lacks would end
  // the whole program instead of skipping one benchmark.
  if (UPDATE == crc_update_folding && !crc_folding_supported()) {
    state.SkipWithError("no carry-less multiplication on this CPU");
    return;
  }
  if (UPDATE == crc_update_wide_folding && !crc_wide_folding_supported()) {
    state.SkipWithError("no 32-byte carry-less multiplication on this CPU");
    return;
  }
  std::vector<uint8_t> data = bench_bytes(static_cast<size_t>(state.range(0)));
  // The register carries over from one iteration to the next, so each call depends on the result
  // of the one before and none can be dropped or moved out of the loop.
  uint32_t reg = CRC_START;
  for (auto _ : state) {
    UPDATE(reg, data.data(), data.size());
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcUpdate<crc_update_block>)->Arg(WORK_BUFFER_SIZE)->Arg(100)->Arg(7);
BENCHMARK(BM_CrcUpdate<crc_update_slicing>)->Arg(WORK_BUFFER_SIZE)->Arg(100);
BENCHMARK(BM_CrcUpdate<crc_update_folding>)->Arg(WORK_BUFFER_SIZE)->Arg(100);
BENCHMARK(BM_CrcUpdate<crc_update_wide_folding>)->Arg(WORK_BUFFER_SIZE)->Arg(1000);

void BM_CrcByteSteps(benchmark::State& state) {
  // Repeated in each benchmark, because a filter on the command line may run this one alone.
  build_crc_table();
  std::vector<uint8_t> data = bench_bytes(WORK_BUFFER_SIZE);
  uint32_t reg = CRC_START;
  for (auto _ : state) {
    // Each step needs the register left by the previous byte, so this is one serial chain.
    for (uint8_t b : data) reg = crc_step(reg, b);
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * WORK_BUFFER_SIZE);
}
BENCHMARK(BM_CrcByteSteps);

}  // namespace

BENCHMARK_MAIN();
