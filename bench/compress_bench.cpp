// The compressor's hot paths: one segment of 1 MiB at each method, and the two match finders
// walked over every position, on text-like and on binary-like bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archive/format.h"
#include "encode/compressor.h"
#include "encode/match_finder.h"
#include "encode/tree_finder.h"

namespace {

using namespace roriza;

// Kind 0: numbered lines of a few words; kind 1: bytes that copy earlier stretches with small
// changes, as machine code does.
std::vector<uint8_t> input(int kind, size_t n) {
  // The fixed seed gives the same bytes on every run, so timings of different builds compare.
  std::mt19937 rng(11);
  std::vector<uint8_t> v;
  // Both kinds check the size only before appending a whole line or copy, so the vector can pass n
  // by up to 13 bytes; the 64 spare bytes keep it from reallocating.
  v.reserve(n + 64);
  static const char* words[] = {"segment", "history", "window", "the", "of", "match", "bits"};
  while (v.size() < n) {
    if (kind == 0) {
      for (char c : std::to_string(rng() % 5000) + " " + words[rng() % 7] + "\n") v.push_back(c);
    } else if (v.size() < 64 || rng() % 4 == 0) {
      v.push_back(static_cast<uint8_t>(rng() % 64));
    } else {
      // The distance back is 1 to 20000, less while the vector is short: at 64 bytes, rng() % 63
      // puts the start at 1 to 63, never before the first byte.
      size_t from = v.size() - 1 - rng() % std::min<size_t>(v.size() - 1, 20000);
      // Copies 3 to 14 bytes and flips the lowest bit of the sixth, so copies of five or fewer
      // stay exact. At distance 1 the source runs into bytes just appended and repeats the last
      // one.
      for (size_t i = 0, len = 3 + rng() % 12; i < len; ++i) v.push_back(v[from + i] ^ (i == 5));
    }
  }
  v.resize(n);
  return v;
}

void BM_CompressSegment(benchmark::State& state) {
  const std::vector<uint8_t> data = input(static_cast<int>(state.range(0)), COMPRESS_SEGMENT_BYTES);
  const int method = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // The history length is 0 because nothing precedes the buffer's first byte.
    CompressedBits bits = compress_segment(data.data(), data.size(), 0, method);
    benchmark::DoNotOptimize(bits.bit_count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_CompressSegment)->ArgsProduct({{0, 1}, {1, 2, 3}})->Unit(benchmark::kMillisecond);

void BM_LazyFinder(benchmark::State& state) {
  const std::vector<uint8_t> data = input(static_cast<int>(state.range(0)), 1 << 20);
  for (auto _ : state) {
    // Built anew in every iteration, so its setup is part of the time and no iteration sees
    // positions entered by an earlier one.
    MatchFinder finder(data.data(), data.size(), 24, 64);
    unsigned total = 0;
    for (size_t pos = 0; pos < data.size(); ++pos)
      total += finder.find_longest(pos, data.size()).length;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LazyFinder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TreeFinder(benchmark::State& state) {
  const std::vector<uint8_t> data = input(static_cast<int>(state.range(0)), 1 << 20);
  Match found[MAX_MATCH_LENGTH];
  for (auto _ : state) {
    TreeMatchFinder finder(data.data(), data.size(), 32, MAX_MATCH_LENGTH);
    size_t total = 0;
    for (size_t pos = 0; pos < data.size(); ++pos)
      total += finder.find_all(pos, data.size(), found);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_TreeFinder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
