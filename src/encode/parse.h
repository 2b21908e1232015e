// The compressor's parses: turning input bytes into literals and matches. The lazy parse takes
// the longest match unless the next position offers a longer one; the optimal parse finds the
// cheapest path through every match under a cost model refined over several passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/block_writer.h"
#include "encode/match_finder.h"
#include "encode/tree_finder.h"

namespace roriza {

// Writes the items of data[start, end) to items[0, ...), which has room for one item a byte,
// and returns their number. A match no shorter than lazy_limit is taken without looking one
// position further; the look one position further walks at most lazy_chain chain entries (0: the
// finder's own limit) when the match in hand is longer than 3 bytes.
size_t lazy_parse(MatchFinder& finder, const uint8_t* data, size_t start, size_t end,
                  unsigned lazy_limit, unsigned lazy_chain, LzItem* items);

class OptimalParser {
 public:
  // Most bytes of a chunk: the cost of a way to the chunk's end, in eighths of a bit, fits 32
  // bits, as a byte costs at most 18 bits as a literal.
  static constexpr size_t MAX_CHUNK_BYTES = size_t{256} << 10;
  static_assert(MAX_CHUNK_BYTES * 18 * 8 < uint64_t{1} << 32);

  // The parse of a chunk prices, of a match more than 2 * lengths_tried bytes longer than the
  // next shorter one, only the shortest and the longest lengths_tried lengths; the parse of a
  // block again prices every length. A chunk gets one pass more than `passes` when its path cost
  // more than repass_per_mille thousandths over its cost under its own statistics (0: never).
  OptimalParser(const uint8_t* data, size_t size, unsigned max_depth, unsigned nice_length,
                unsigned passes, unsigned lengths_tried, unsigned repass_per_mille);
  // Appends the items of data[start, end) to `items`; chunks must come in order and hold at most
  // MAX_CHUNK_BYTES.
  void parse(size_t start, size_t end, std::vector<LzItem>& items);
  // Parses data[from, to), a stretch of the chunk parsed last, again under the costs of the
  // block plan made for it: its code lengths.
  void reparse(size_t from, size_t to, const BlockPlan& plan, std::vector<LzItem>& items);
  // The same under the costs of symbol counts: each symbol at its entropy.
  void reparse(size_t from, size_t to, const SymbolCounts& counts, std::vector<LzItem>& items);
  // Takes the statistics of these items, the block written last, as the first costs of the
  // next chunk's parse, in place of the statistics of the last chunk's parse.
  void remember(const LzItem* items, size_t count);

 private:
  // Entries behind the costs that the parse reads, four lengths at a time, past the last one.
  static constexpr unsigned LANE_SLACK = 3;

  void set_costs(const uint32_t* litlen_freq, const uint32_t* position_freq);
  void add_extra_bits();  // to the position costs
  void reparse_stretch(size_t from, size_t to, std::vector<LzItem>& items);
  void find_path(size_t from, size_t to, unsigned lengths_tried);  // chunk offsets

  const uint8_t* data_;
  TreeMatchFinder finder_;
  unsigned nice_length_;
  unsigned passes_;
  unsigned lengths_tried_;
  unsigned repass_per_mille_;
  size_t chunk_start_ = 0;
  std::vector<Match> matches_;   // every position's matches, one after another
  std::vector<uint32_t> first_;  // per position: its first entry in matches_
  std::vector<uint32_t> cost_;   // per position: cost of the cheapest way to the chunk's end
  std::vector<LzItem> choice_;   // per position: the item that starts that way
  uint32_t litlen_cost_[LITLEN_SYMBOLS + LANE_SLACK] = {};
  uint32_t position_cost_[POSITION_SYMBOLS];  // including the extra bits
  bool have_previous_ = false;                // statistics of the previous chunk or block
  uint32_t previous_litlen_freq_[LITLEN_SYMBOLS];
  uint32_t previous_position_freq_[POSITION_SYMBOLS];
};

}  // namespace roriza
