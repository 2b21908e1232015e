// The decoder's hot paths: the bit reader's refill and field takes, and the whole window decoder
// over text-like, binary-like and highly repetitive data compressed at methods 1 and 3, plain and
// garbled (which takes its bytes one at a time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "crc_only_output.h"
#include "decode/bit_reader.h"
#include "decode/unscramble.h"
#include "decode/window_decoder.h"
#include "encode/compressor.h"

namespace {

using namespace roriza;

std::vector<uint8_t> sample(int kind, size_t n) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v;
  v.reserve(n);
  if (kind == 0) {  // text: words of a vocabulary with skewed frequencies
    static const char* words[] = {"the ",    "window ", "of ",     "a ",     "decoder\n",
                                  "symbol ", "match ",  "block, ", "entry ", "position "};
    while (v.size() < n) {
      // The product of two digits divided by 10 favours low indexes: 42 of the 100 digit pairs
      // give 0, "the ", while only 9 times 9 gives 8, "entry ".
      const char* w = words[(rng() % 10) * (rng() % 10) / 10];
      while (*w != 0 && v.size() < n) v.push_back(static_cast<uint8_t>(*w++));
    }
  } else if (kind == 1) {  // binary-like: short random runs repeated at random distances
    while (v.size() < n) {
      // Copies begin only beyond 1000 bytes, so that the farthest start, 1000 back, still lies
      // inside the vector. From there about two draws in three copy 4 to 23 bytes and the others
      // add one random byte.
      if (v.size() > 1000 && rng() % 3 != 0) {
        size_t from = v.size() - 1 - rng() % 1000;
        size_t len = 4 + rng() % 20;
        for (size_t i = 0; i < len && v.size() < n; ++i) v.push_back(v[from + i]);
      } else {
        v.push_back(static_cast<uint8_t>(rng()));
      }
    }
  } else {
    v.assign(n, 0x20);
  }
  return v;
}

void BM_DecodeEntry(benchmark::State& state) {
  build_crc_table();
  const int kind = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const bool garbled = state.range(2) != 0;
  const std::string password = "secret";
  const uint8_t modifier = 0x3C;
  std::vector<uint8_t> data = sample(kind, 4 << 20);
  // Packing and garbling are done once, ahead of the timed loop, so only decoding is measured.
  std::vector<uint8_t> packed = compress_data(data.data(), data.size(), method);
  if (garbled) {
    Unscrambler key;
    key.start(password, modifier);
    key.unscramble_block(packed.data(), packed.size());  // xor: the same key stream garbles
  }
  // Static, so the large buffers stay off the stack and are reused when the library calls this
  // function again.
  static WindowDecoder decoder;
  static std::vector<uint8_t> window(WORK_BUFFER_SIZE + WORK_BUFFER_SLACK);
  for (auto _ : state) {
    ArchiveStream stream;
    stream.open_memory(packed.data(), packed.size());
    // A new header for each iteration: decoding counts compressed_size down, and a used one would
    // leave no data to read.
    ArchiveHeader header;
    header.original_size = static_cast<int32_t>(data.size());
    header.compressed_size = static_cast<int32_t>(packed.size());
    header.garbled = garbled;
    header.garble_modifier = modifier;
    CrcOnlyOutput out;
    if (expand_entry(decoder, stream, header, password, window.data(), out) != DecodeStatus::ok)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.crc);
  }
  // Counts decoded bytes, not packed ones, so rates at different ratios compare by output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
  state.SetLabel(std::string(kind == 0   ? "text"
                             : kind == 1 ? "binary"
                                         : "run") +
                 (garbled ? " garbled" : "") + " ratio " +
                 std::to_string(100 * packed.size() / data.size()) + "%");
}
BENCHMARK(BM_DecodeEntry)->ArgsProduct({{0, 1, 2}, {1, 3}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEntry)->ArgsProduct({{0, 1}, {1}, {1}})->Unit(benchmark::kMillisecond);

// Fields of varying width taken from a plain stream, as the table lookups consume them.
void BM_BitReaderTake(benchmark::State& state) {
  // The data is never garbled beforehand; with the flag set the reader merely turns it into other
  // bytes, which does not matter as the fields are only summed.
  const bool garbled = state.range(0) != 0;
  std::vector<uint8_t> data = sample(1, 1 << 20);
  const std::string password = "secret";
  for (auto _ : state) {
    ArchiveStream stream;
    stream.open_memory(data.data(), data.size());
    BitReader bits;
    bits.start(stream, static_cast<int32_t>(data.size()), garbled, password, 0x11);
    uint32_t sum = 0;
    // Widths run from 5 to 12 bits plus 3, 11.5 on average, so the 524288 rounds take 753664 of
    // the 1048576 bytes and never reach the end of the data.
    for (size_t i = 0; i < data.size() / 2; ++i) {
      // One refill has to cover both takes, up to 15 bits.
      bits.refill();
      sum += bits.take(5 + (i & 7));
      sum += bits.take(3);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BitReaderTake)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
