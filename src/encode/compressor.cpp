// Compression of a segment in chunks: each chunk is parsed, its items are cut into blocks wherever
// separate codes cost fewer bits than a shared one (a block holds at most 65536 symbols), and the
// blocks are written one behind the other. The match finder spans chunks and the history before
// the segment, so matches reach back across chunk and segment boundaries. The joiner shifts each
// segment's bits behind the bits of the one before.
#include "encode/compressor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "archive/format.h"
#include "encode/block_writer.h"
#include "encode/parse.h"

namespace roriza {

namespace {

struct MethodSettings {
  unsigned max_chain;
  unsigned nice_length;
  unsigned lazy_limit;     // lazy parse: a match this long is taken at once
  unsigned lazy_chain;     // lazy parse: chain entries of the look one position further
  unsigned passes;         // optimal parse passes; 0 for the lazy parse
  size_t chunk_bytes;      // input bytes parsed at once
  unsigned split_depth;    // levels of block splitting tried
  size_t min_block_items;  // no block is split below twice this
  unsigned reparses;       // optimal parse: times a block is parsed again under its own codes
  // Equal parts a block is cut into when looking for a split; a split is weighed at every cut.
  unsigned split_parts = 4;
  // Optimal parse of a chunk: lengths of a long match priced at each of its ends.
  unsigned lengths_tried = 16;
  // Cuts planned exactly when looking for a split, those of the least estimated bits; the rest
  // are passed over on their estimates alone.
  unsigned exact_cuts = 1;
  // Lazy parse: a match this long cuts the rest of a search to a quarter.
  unsigned good_length = MAX_MATCH_LENGTH + 1;
  // Optimal parse: a chunk whose path cost this many thousandths more under the costs it was
  // found with than under its own statistics is parsed once more (0: never).
  unsigned repass_per_mille = 0;
};

// Most parts a block is cut into when looking for a split.
constexpr unsigned MAX_SPLIT_PARTS = 32;
// Every cut planned exactly, with no estimates.
constexpr unsigned EVERY_CUT = MAX_SPLIT_PARTS;

MethodSettings settings_for(int method) {
  switch (method <= 1 ? 1 : method >= 3 ? 3 : 2) {
    case 1:
      return {128, 256, 0, 0, 1, 128 * 1024, 8, 128, 2, 32, 6, EVERY_CUT, MAX_MATCH_LENGTH + 1, 10};
    case 2:
      return {16, 128, 0, 0, 1, 128 * 1024, 4, 2048, 0, 4, 16, EVERY_CUT};
    default:
      // Estimates make splits cheap enough to go down to blocks of 1024 items.
      return {32, 64, 32, 8, 0, 128 * 1024, 4, 1024, 0, 4, 16, 1, 32};
  }
}

// Cuts a chunk's items into blocks and hands each, with its plan, to `take`.
class BlockEmitter {
 public:
  using Take = std::function<void(const LzItem*, size_t, const BlockPlan&)>;
  BlockEmitter(Take take, const MethodSettings& s) : take_(std::move(take)), settings_(s) {
    // Each level of splitting keeps the plans of its two sides while the first is emitted.
    for (unsigned d = 0; d <= s.split_depth; ++d) {
      sides_.push_back(std::make_unique<BlockPlan>());
      sides_.push_back(std::make_unique<BlockPlan>());
    }
  }

  void emit(const LzItem* items, size_t count) { emit(items, count, 0, nullptr, nullptr); }

 private:
  // `known`, when not null, holds the counts of these items, added up by the caller, and
  // `planned`, when not null, their plan.
  void emit(const LzItem* items, size_t count, unsigned depth, const SymbolCounts* known,
            const BlockPlan* planned) {
    if (count == 0) return;
    if (count > MAX_BLOCK_SYMBOLS) {
      emit(items, count / 2, depth + 1, nullptr, nullptr);
      emit(items + count / 2, count - count / 2, depth + 1, nullptr, nullptr);
      return;
    }
    if (depth >= settings_.split_depth || count < 2 * settings_.min_block_items) {
      if (planned == nullptr) {
        if (known == nullptr) {
          count_symbols(items, count, parts_[0]);
          known = &parts_[0];
        }
        plan_counts(*known, *whole_);
        planned = whole_.get();
      }
      take_(items, count, *planned);
      return;
    }
    // Cut into equal parts and rank a split at every cut by the estimated bits of its two
    // sides; the best few are planned exactly, and the best of them is kept if it costs less
    // than one block.
    const unsigned parts = std::min(settings_.split_parts, MAX_SPLIT_PARTS);
    size_t cuts[MAX_SPLIT_PARTS + 1];
    for (unsigned q = 0; q <= parts; ++q) cuts[q] = count * q / parts;
    SymbolCounts& left = sums_[0];
    SymbolCounts& right = sums_[1];
    SymbolCounts& all = sums_[2];
    // With the counts of all items known, the last part's are what the others leave.
    const unsigned counted = known != nullptr ? parts - 1 : parts;
    for (unsigned q = 0; q < counted; ++q)
      count_symbols(items + cuts[q], cuts[q + 1] - cuts[q], parts_[q]);
    all = parts_[0];
    for (unsigned q = 1; q < counted; ++q) add_counts(all, parts_[q], all);
    if (known != nullptr) {
      subtract_counts(*known, all, parts_[parts - 1]);
      all = *known;
    }
    // ranked[0, parts - 1): the cuts 1 to parts - 1, by their estimates unless all are planned.
    std::pair<double, unsigned> ranked[MAX_SPLIT_PARTS];
    const unsigned exact = std::clamp(settings_.exact_cuts, 1u, parts - 1);
    left = parts_[0];
    for (unsigned c = 1; c < parts; ++c) {
      ranked[c - 1] = {0.0, c};
      if (exact == parts - 1) continue;
      // left = the parts before the cut, right = the rest.
      if (c > 1) add_counts(left, parts_[c - 1], left);
      subtract_counts(all, left, right);
      ranked[c - 1].first = estimate_bits(left) + estimate_bits(right);
    }
    std::partial_sort(ranked, ranked + exact, ranked + parts - 1);
    if (planned == nullptr) {
      plan_counts(all, *whole_);
      planned = whole_.get();
    }
    // The best cut's counts and plans go down with its sides; the members are reused below.
    SymbolCounts sides[2];
    unsigned best_cut = 0;
    uint64_t best_bits = planned->total_bits;
    left = parts_[0];
    unsigned left_parts = 1;  // left holds the counts of parts [0, left_parts)
    for (unsigned k = 0; k < exact; ++k) {
      const unsigned c = ranked[k].second;
      if (c < left_parts) {
        left = parts_[0];
        left_parts = 1;
      }
      for (; left_parts < c; ++left_parts) add_counts(left, parts_[left_parts], left);
      subtract_counts(all, left, right);
      plan_counts(left, *trial_[0]);
      plan_counts(right, *trial_[1]);
      const uint64_t bits = trial_[0]->total_bits + trial_[1]->total_bits;
      if (bits < best_bits) {
        best_bits = bits;
        best_cut = c;
        sides[0] = left;
        sides[1] = right;
        std::swap(trial_[0], sides_[2 * depth]);
        std::swap(trial_[1], sides_[2 * depth + 1]);
      }
    }
    if (best_cut != 0) {
      const size_t cut = cuts[best_cut];
      emit(items, cut, depth + 1, &sides[0], sides_[2 * depth].get());
      emit(items + cut, count - cut, depth + 1, &sides[1], sides_[2 * depth + 1].get());
      return;
    }
    take_(items, count, *planned);
  }

  std::vector<SymbolCounts> parts_ = std::vector<SymbolCounts>(MAX_SPLIT_PARTS);
  SymbolCounts sums_[3];
  std::unique_ptr<BlockPlan> whole_ = std::make_unique<BlockPlan>();
  std::vector<std::unique_ptr<BlockPlan>> sides_;  // per depth: the left and the right side
  std::unique_ptr<BlockPlan> trial_[2] = {std::make_unique<BlockPlan>(),
                                          std::make_unique<BlockPlan>()};
  Take take_;
  const MethodSettings& settings_;
};

// Eight bytes as a number, the first one most significant, and back.
inline uint64_t load_big64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}
inline void store_big64(uint8_t* p, uint64_t v) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  std::memcpy(p, &v, 8);
}

}  // namespace

CompressedBits compress_segment(const uint8_t* data, size_t size, size_t history, int method) {
  BitWriter out;
  CompressedBits result;
  if (size == 0) return result;
  out.reserve(size / 2 + 64);
  // The match finder and the parses work on history and segment as one buffer, starting at
  // `first`, the segment's first byte.
  const size_t first = std::min(history, COMPRESS_HISTORY_BYTES);
  const uint8_t* base = data - first;
  const size_t total = first + size;
  const MethodSettings s = settings_for(method);

  if (s.passes > 0) {
    std::vector<LzItem> items;
    items.reserve(std::min(s.chunk_bytes, size));
    // At method 1 each block is parsed again with its symbols at their entropy, then under the
    // codes of that parse, and so on, as long as each parse is smaller than the one before.
    OptimalParser parser(base, total, s.max_chain, s.nice_length, s.passes, s.lengths_tried,
                         s.repass_per_mille);
    size_t block_start = first;
    std::vector<LzItem> again;
    std::vector<LzItem> kept;
    SymbolCounts counts;
    std::unique_ptr<BlockPlan> plans[2] = {std::make_unique<BlockPlan>(),
                                           std::make_unique<BlockPlan>()};
    BlockEmitter emitter(
        [&](const LzItem* block, size_t count, const BlockPlan& plan) {
          size_t bytes = 0;
          if (s.reparses > 0)
            for (size_t i = 0; i < count; ++i) bytes += item_length(block[i]);
          const LzItem* best = block;
          size_t best_count = count;
          const BlockPlan* best_plan = &plan;
          for (unsigned round = 0; round < s.reparses; ++round) {
            again.clear();
            if (round == 0) {
              count_symbols(block, count, counts);
              parser.reparse(block_start, block_start + bytes, counts, again);
            } else {
              parser.reparse(block_start, block_start + bytes, *best_plan, again);
            }
            if (again.size() > MAX_BLOCK_SYMBOLS) break;
            BlockPlan* next = best_plan == plans[0].get() ? plans[1].get() : plans[0].get();
            plan_block(again.data(), again.size(), *next);
            if (next->total_bits >= best_plan->total_bits) break;
            kept.swap(again);
            best = kept.data();
            best_count = kept.size();
            best_plan = next;
          }
          block_start += bytes;
          // The next chunk's parse starts from the costs of the block written last.
          if (s.reparses > 0) parser.remember(best, best_count);
          write_block(best, best_count, *best_plan, out);
        },
        s);
    const size_t chunk_bytes = std::min(s.chunk_bytes, OptimalParser::MAX_CHUNK_BYTES);
    for (size_t start = first; start < total; start += chunk_bytes) {
      size_t end = std::min(total, start + chunk_bytes);
      items.clear();
      parser.parse(start, end, items);
      emitter.emit(items.data(), items.size());
    }
  } else {
    BlockEmitter emitter([&](const LzItem* block, size_t count,
                             const BlockPlan& plan) { write_block(block, count, plan, out); },
                         s);
    MatchFinder finder(base, total, s.max_chain, s.nice_length, s.good_length);
    // Room for one item a byte of a chunk, left uninitialised: the parse writes what it uses.
    std::unique_ptr<LzItem[]> chunk_items(new LzItem[std::min(s.chunk_bytes, size)]);
    for (size_t start = first; start < total; start += s.chunk_bytes) {
      size_t end = std::min(total, start + s.chunk_bytes);
      size_t count =
          lazy_parse(finder, base, start, end, s.lazy_limit, s.lazy_chain, chunk_items.get());
      emitter.emit(chunk_items.get(), count);
    }
  }
  auto [bytes, bits] = out.finish_bits();
  result.bytes = std::move(bytes);
  result.bit_count = bits;
  return result;
}

void BitJoiner::append(const CompressedBits& bits) {
  const size_t whole = static_cast<size_t>(bits.bit_count / 8);
  const unsigned rest = static_cast<unsigned>(bits.bit_count % 8);
  const uint8_t* p = bits.bytes.data();
  if (partial_bits_ == 0) {
    bytes_.insert(bytes_.end(), p, p + whole);
  } else {
    const unsigned shift = partial_bits_;
    size_t at = bytes_.size();
    bytes_.resize(at + whole);
    if (whole > 0) {
      // Each byte joins the low bits of the byte before it and the high bits of its own; written
      // without a carried value, so that the loop runs many bytes at a time.
      uint8_t* out = bytes_.data() + at;
      out[0] = static_cast<uint8_t>(partial_ | (p[0] >> shift));
      size_t i = 1;
      // Eight bytes at a time: the word of bytes i to i + 7, most significant first, shifted
      // down, below the low bits of the byte before it.
      for (; i + 8 <= whole; i += 8) {
        const uint64_t word = load_big64(p + i);
        store_big64(out + i, (word >> shift) | (uint64_t{p[i - 1]} << (64 - shift)));
      }
      for (; i < whole; ++i)
        out[i] = static_cast<uint8_t>((p[i - 1] << (8 - shift)) | (p[i] >> shift));
      partial_ = static_cast<uint8_t>(p[whole - 1] << (8 - shift));
    }
  }
  if (rest == 0) return;
  // The top `rest` bits of the last byte.
  const uint8_t tail = static_cast<uint8_t>(p[whole] & (0xFF00u >> rest));
  partial_ = static_cast<uint8_t>(partial_ | (tail >> partial_bits_));
  unsigned now = partial_bits_ + rest;
  if (now >= 8) {
    bytes_.push_back(partial_);
    partial_ = static_cast<uint8_t>(tail << (8 - partial_bits_));
    now -= 8;
  }
  partial_bits_ = now;
}

std::vector<uint8_t> BitJoiner::take_bytes() {
  std::vector<uint8_t> done = std::move(bytes_);
  bytes_.clear();
  return done;
}

std::vector<uint8_t> BitJoiner::finish() {
  if (partial_bits_ > 0) bytes_.push_back(partial_);
  partial_ = 0;
  partial_bits_ = 0;
  return take_bytes();
}

std::vector<uint8_t> compress_data(const uint8_t* data, size_t size, int method) {
  BitJoiner joiner;
  for (size_t offset = 0; offset < size; offset += COMPRESS_SEGMENT_BYTES) {
    size_t n = std::min(COMPRESS_SEGMENT_BYTES, size - offset);
    joiner.append(
        compress_segment(data + offset, n, std::min(offset, COMPRESS_HISTORY_BYTES), method));
  }
  return joiner.finish();
}

}  // namespace roriza
