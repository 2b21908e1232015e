// Compression in chunks: each chunk is parsed, its items are cut into blocks wherever separate
// codes cost fewer bits than a shared one (a block holds at most 65536 symbols), and the blocks
// are written one behind the other. The match finder spans chunks, so matches reach back across
// chunk boundaries.
#include "pack/compressor.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "archive/format.h"
#include "pack/encode_block_writer.h"
#include "pack/encode_parse.h"

namespace roriza {

namespace {

struct MethodSettings {
  unsigned max_chain;
  unsigned nice_length;
  unsigned lazy_limit;     // lazy parse: a match this long is taken at once
  unsigned passes;         // optimal parse passes; 0 for the lazy parse
  size_t chunk_bytes;      // input bytes parsed at once
  unsigned split_depth;    // levels of block splitting tried
  size_t min_block_items;  // no block is split below twice this
  bool reparse;            // optimal parse: each block parsed again under its own codes
};

MethodSettings settings_for(int method) {
  switch (method <= 1 ? 1 : method >= 3 ? 3 : 2) {
    case 1:
      return {768, 256, 0, 2, 256 * 1024, 6, 1024, true};
    case 2:
      return {48, 128, 0, 1, 256 * 1024, 4, 2048, false};
    default:
      return {24, 64, 32, 0, 128 * 1024, 2, 4096, false};
  }
}

// Cuts a chunk's items into blocks and hands each, with its plan, to `take`.
class BlockEmitter {
 public:
  using Take = std::function<void(const LzItem*, size_t, const BlockPlan&)>;
  BlockEmitter(Take take, const MethodSettings& s) : take_(std::move(take)), settings_(s) {}

  void emit(const LzItem* items, size_t count) { emit(items, count, 0); }

 private:
  void emit(const LzItem* items, size_t count, unsigned depth) {
    if (count == 0) return;
    auto whole = std::make_unique<BlockPlan>();
    bool must_split = count > MAX_BLOCK_SYMBOLS;
    if (!must_split) plan_block(items, count, *whole);
    if (must_split || (depth < settings_.split_depth && count >= 2 * settings_.min_block_items)) {
      // Try cutting at a quarter, the half and three quarters; keep the cheapest cut.
      auto left = std::make_unique<BlockPlan>();
      auto right = std::make_unique<BlockPlan>();
      size_t best_cut = count / 2;
      uint64_t best_bits = UINT64_MAX;
      if (!must_split) {
        for (size_t cut : {count / 4, count / 2, count - count / 4}) {
          plan_block(items, cut, *left);
          plan_block(items + cut, count - cut, *right);
          uint64_t bits = left->total_bits + right->total_bits;
          if (bits < best_bits) {
            best_bits = bits;
            best_cut = cut;
          }
        }
      }
      if (must_split || best_bits < whole->total_bits) {
        emit(items, best_cut, depth + 1);
        emit(items + best_cut, count - best_cut, depth + 1);
        return;
      }
    }
    take_(items, count, *whole);
  }

  Take take_;
  const MethodSettings& settings_;
};

}  // namespace

std::vector<uint8_t> compress_data(const uint8_t* data, size_t size, int method) {
  BitWriter out;
  if (size == 0) return out.finish();
  out.reserve(size / 2 + 64);
  const MethodSettings s = settings_for(method);
  std::vector<LzItem> items;
  items.reserve(s.chunk_bytes);

  if (s.passes > 0) {
    // At method 1 each block is parsed once more under its own codes, and kept when that is
    // smaller.
    OptimalParser parser(data, size, s.max_chain, s.nice_length, s.passes);
    size_t block_start = 0;
    std::vector<LzItem> again;
    auto replan = std::make_unique<BlockPlan>();
    BlockEmitter emitter(
        [&](const LzItem* block, size_t count, const BlockPlan& plan) {
          if (!s.reparse) {
            write_block(block, count, plan, out);
            return;
          }
          size_t bytes = 0;
          for (size_t i = 0; i < count; ++i) bytes += item_length(block[i]);
          again.clear();
          parser.reparse(block_start, block_start + bytes, plan, again);
          block_start += bytes;
          if (again.size() <= MAX_BLOCK_SYMBOLS) {
            plan_block(again.data(), again.size(), *replan);
            if (replan->total_bits < plan.total_bits) {
              write_block(again.data(), again.size(), *replan, out);
              return;
            }
          }
          write_block(block, count, plan, out);
        },
        s);
    for (size_t start = 0; start < size; start += s.chunk_bytes) {
      size_t end = std::min(size, start + s.chunk_bytes);
      items.clear();
      parser.parse(start, end, items);
      emitter.emit(items.data(), items.size());
    }
  } else {
    BlockEmitter emitter([&](const LzItem* block, size_t count,
                             const BlockPlan& plan) { write_block(block, count, plan, out); },
                         s);
    MatchFinder finder(data, size, s.max_chain, s.nice_length);
    for (size_t start = 0; start < size; start += s.chunk_bytes) {
      size_t end = std::min(size, start + s.chunk_bytes);
      items.clear();
      lazy_parse(finder, data, start, end, s.lazy_limit, items);
      emitter.emit(items.data(), items.size());
    }
  }
  return out.finish();
}

}  // namespace roriza
