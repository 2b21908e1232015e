// Parses. The optimal parse finds, for every position of a chunk, the matches that are longest
// for their distance; a backward pass then computes the cheapest encoding from every position to
// the chunk's end under the current bit costs, and the path it picks supplies the symbol
// statistics for the next pass's costs.
#include "encode/parse.h"

#include <algorithm>
#include <cstring>

#include "archive/format.h"
#include "encode/huffman.h"

namespace roriza {

namespace {

// Four 32-bit lanes: the parse prices four lengths of a match at once.
using Lanes = int32_t __attribute__((vector_size(16)));
using UnsignedLanes = uint32_t __attribute__((vector_size(16)));
static_assert(sizeof(Lanes) == 4 * sizeof(int32_t));

// Costs are counted in eighths of a bit, so that symbols priced at their entropy keep most of
// what tells them apart.
constexpr unsigned COST_SCALE = 8;

// log2(x) for x >= 1 in units of 2^-16, from the leading bit and then one fraction bit per
// squaring. Integer work only, so that every machine prices alike and makes the same bytes.
uint32_t fixed_log2(uint32_t x) {
  const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(x));
  // x / 2^top in [1, 2) with 30 fraction bits.
  uint64_t v = top <= 30 ? uint64_t{x} << (30 - top) : uint64_t{x} >> (top - 30);
  uint32_t fraction = 0;
  for (unsigned bit = 16; bit-- > 0;) {
    v = (v * v) >> 30;
    if (v >= uint64_t{2} << 30) {
      v >>= 1;
      fraction |= 1u << bit;
    }
  }
  return (top << 16) | fraction;
}

// A 3-byte match farther back than this costs more than its three literals as a rule.
constexpr unsigned FAR_SHORT_MATCH = 8192;

// What a match is worth to the lazy parse: four for every byte it covers, less one for every
// extra bit of its distance. A match one byte on replaces the one in hand only when it is worth
// more by a margin, since the literal it costs is not free and a farther distance costs bits.
int lazy_score(Match m) {
  return 4 * static_cast<int>(m.length) - static_cast<int>(position_symbol(m.distance - 1u));
}

}  // namespace

size_t lazy_parse(MatchFinder& finder, const uint8_t* data, size_t start, size_t end,
                  unsigned lazy_limit, unsigned lazy_chain, LzItem* items) {
  auto usable = [](Match m) {
    return m.length > MIN_MATCH_LENGTH ||
           (m.length == MIN_MATCH_LENGTH && m.distance <= FAR_SHORT_MATCH);
  };
  LzItem* out = items;
  size_t i = start;
  while (i < end) {
    Match m = finder.find_longest(i, end);
    if (!usable(m)) {
      *out++ = literal_item(data[i]);
      ++i;
      continue;
    }
    while (m.length < lazy_limit && i + 1 < end) {
      // A match of 4 bytes or more in hand is rarely beaten by one far down the chain.
      Match next =
          finder.find_longest(i + 1, end, m.length, m.length > MIN_MATCH_LENGTH ? lazy_chain : 0);
      if (!usable(next) || next.length <= m.length) break;
      if (lazy_score(next) <= lazy_score(m) + 1) break;
      *out++ = literal_item(data[i]);
      ++i;
      m = next;
    }
    *out++ = match_item(m.length, m.distance);
    i += m.length;
  }
  return static_cast<size_t>(out - items);
}

OptimalParser::OptimalParser(const uint8_t* data, size_t size, unsigned max_depth,
                             unsigned nice_length, unsigned passes, unsigned lengths_tried,
                             unsigned repass_per_mille)
    : data_(data),
      finder_(data, size, max_depth, nice_length),
      nice_length_(nice_length),
      passes_(passes),
      lengths_tried_(lengths_tried),
      repass_per_mille_(repass_per_mille) {}

void OptimalParser::set_costs(const uint32_t* litlen_freq, const uint32_t* position_freq) {
  // A symbol costs its entropy, log2(total / count); one that does not occur a little more than
  // the longest code of a Huffman code for the counts.
  uint8_t lengths[LITLEN_SYMBOLS];
  auto costs = [&](const uint32_t* freq, unsigned n, uint32_t* cost) {
    unsigned used = build_code_lengths(freq, n, MAX_CODE_BITS, lengths);
    unsigned longest = 0;
    uint32_t total = 0;
    for (unsigned s = 0; s < n; ++s) {
      longest = std::max<unsigned>(longest, lengths[s]);
      total += freq[s];
    }
    const uint32_t log_total = used < 2 ? 0 : fixed_log2(total);
    constexpr unsigned SHIFT = 16 - 3;  // from units of 2^-16 to COST_SCALE
    static_assert(COST_SCALE == 1u << 3);
    for (unsigned s = 0; s < n; ++s) {
      if (used < 2)
        cost[s] = freq[s] != 0 ? 0 : 8 * COST_SCALE;
      else if (freq[s] != 0)
        cost[s] = (log_total - fixed_log2(freq[s]) + (1u << (SHIFT - 1))) >> SHIFT;
      else
        cost[s] = (longest + 2) * COST_SCALE;
    }
  };
  costs(litlen_freq, LITLEN_SYMBOLS, litlen_cost_);
  costs(position_freq, POSITION_SYMBOLS, position_cost_);
  add_extra_bits();
}

void OptimalParser::add_extra_bits() {
  for (unsigned j = 2; j < POSITION_SYMBOLS; ++j) position_cost_[j] += (j - 1) * COST_SCALE;
}

void OptimalParser::find_path(size_t from, size_t to, unsigned lengths_tried) {
  const uint8_t* chunk = data_ + chunk_start_;
  const uint32_t* length_cost = litlen_cost_ + 253;  // by match length
  const Lanes lane_offset = {0, 1, 2, 3};
  cost_[to] = 0;
  for (size_t i = to; i-- > from;) {
    // The cheapest way as one key: cost, then length, then distance. The least key is the
    // cheapest item and, among equally cheap ones, the shortest; taking the least of keys needs
    // no branch that the data decides.
    uint64_t best = (uint64_t{litlen_cost_[chunk[i]] + cost_[i + 1]} << 32) | (1u << 16);
    unsigned shorter = MIN_MATCH_LENGTH - 1;
    const unsigned reach = static_cast<unsigned>(std::min<size_t>(to - i, MAX_MATCH_LENGTH));
    const uint32_t* after = &cost_[i];  // after[len]: the cost behind a match of len
    // Keys count from the cost of a way from 256 bytes on: ways from places at most 256 bytes
    // apart differ by at most 256 literals, so the difference fits the key's 24 bits. A cost
    // found long before keeps the work of this place off the one before.
    const uint32_t base = cost_[std::min(i + MAX_MATCH_LENGTH, to)];
    for (uint32_t k = first_[i]; k < first_[i + 1] && shorter < reach; ++k) {
      const Match m = matches_[k];
      const unsigned longest = std::min<unsigned>(m.length, reach);
      const uint32_t position_bits = position_cost_[position_symbol(m.distance - 1u)];
      // The lengths of one match four at a time, each as a signed 32-bit key: the cost less
      // `base`, then length - 1 in the low 8 bits. Lanes past `high` read the padding or the
      // costs behind `to` and are masked off; their sums wrap as unsigned numbers.
      const Lanes none = Lanes{} + INT32_MAX;
      Lanes least = none;
      auto try_lengths = [&](unsigned low, unsigned high) {
        const Lanes last = Lanes{} + static_cast<int32_t>(high);
        for (unsigned len = low; len <= high; len += 4) {
          UnsignedLanes costs;
          UnsignedLanes behind;
          std::memcpy(&costs, length_cost + len, sizeof costs);
          std::memcpy(&behind, after + len, sizeof behind);
          const Lanes lens = lane_offset + static_cast<int32_t>(len);
          const UnsignedLanes sum = ((costs + behind + (position_bits - base)) << 8) |
                                    reinterpret_cast<UnsignedLanes>(lens - 1);
          Lanes key = reinterpret_cast<Lanes>(sum);
          key = lens > last ? none : key;
          least = least < key ? least : key;
        }
      };
      // Every length of a short match; of a long one the shortest and the longest few, where
      // the cheaper ways to go on are found almost always.
      if (longest - shorter <= 2 * lengths_tried) {
        try_lengths(shorter + 1, longest);
      } else {
        try_lengths(shorter + 1, shorter + lengths_tried);
        try_lengths(longest - lengths_tried + 1, longest);
      }
      const int32_t key = std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
      const uint32_t cost = base + static_cast<uint32_t>(key >> 8);
      const uint32_t length = static_cast<uint32_t>(key & 0xFF) + 1;
      best = std::min(best, (uint64_t{cost} << 32) | (length << 16) | m.distance);
      shorter = longest;
    }
    cost_[i] = static_cast<uint32_t>(best >> 32);
    const unsigned best_length = (best >> 16) & 0xFFFF;
    choice_[i] = best_length == 1 ? literal_item(chunk[i])
                                  : match_item(best_length, static_cast<unsigned>(best & 0xFFFF));
  }
}

void OptimalParser::reparse(size_t from, size_t to, const BlockPlan& plan,
                            std::vector<LzItem>& items) {
  // The block's own code lengths as costs; symbols it lacks cost a little more than its longest.
  auto costs = [](const uint8_t* lengths, unsigned n, int single, uint32_t* cost) {
    unsigned longest = 0;
    for (unsigned s = 0; s < n; ++s) longest = std::max<unsigned>(longest, lengths[s]);
    for (unsigned s = 0; s < n; ++s) {
      if (single >= 0)
        cost[s] = static_cast<int>(s) == single ? 0 : 8 * COST_SCALE;
      else
        cost[s] = (lengths[s] != 0 ? lengths[s] : longest + 2) * COST_SCALE;
    }
  };
  costs(plan.litlen_lengths, LITLEN_SYMBOLS, plan.litlen_single, litlen_cost_);
  costs(plan.position_lengths, POSITION_SYMBOLS, plan.position_single, position_cost_);
  add_extra_bits();
  reparse_stretch(from, to, items);
}

void OptimalParser::reparse(size_t from, size_t to, const SymbolCounts& counts,
                            std::vector<LzItem>& items) {
  set_costs(counts.litlen, counts.position);
  reparse_stretch(from, to, items);
}

void OptimalParser::reparse_stretch(size_t from, size_t to, std::vector<LzItem>& items) {
  from -= chunk_start_;
  to -= chunk_start_;
  find_path(from, to, MAX_MATCH_LENGTH);
  for (size_t i = from; i < to; i += item_length(choice_[i])) items.push_back(choice_[i]);
}

void OptimalParser::remember(const LzItem* items, size_t count) {
  std::fill(std::begin(previous_litlen_freq_), std::end(previous_litlen_freq_), 0);
  std::fill(std::begin(previous_position_freq_), std::end(previous_position_freq_), 0);
  for (size_t i = 0; i < count; ++i) {
    ++previous_litlen_freq_[items[i].symbol];
    if (items[i].symbol >= 256) ++previous_position_freq_[position_symbol(items[i].position)];
  }
  have_previous_ = true;
}

void OptimalParser::parse(size_t start, size_t end, std::vector<LzItem>& items) {
  const size_t n = end - start;
  chunk_start_ = start;
  matches_.clear();
  first_.assign(n + 1, 0);
  cost_.assign(n + 1 + LANE_SLACK, 0);
  choice_.assign(n, LzItem{0, 0});

  // Matches at every position; inside a match of nice length the search pauses (the positions
  // are still inserted by the next search).
  Match found[MAX_MATCH_LENGTH];
  size_t searching_from = 0;
  for (size_t i = 0; i < n; ++i) {
    first_[i] = static_cast<uint32_t>(matches_.size());
    if (i < searching_from) continue;
    size_t count = finder_.find_all(start + i, end, found);
    matches_.insert(matches_.end(), found, found + count);
    if (count > 0 && found[count - 1].length >= nice_length_)
      searching_from = i + found[count - 1].length;
  }
  first_[n] = static_cast<uint32_t>(matches_.size());

  // First costs: the previous chunk's final statistics, as neighbouring data tends to be alike;
  // for the first chunk those of taking the longest match everywhere.
  uint32_t litlen_freq[LITLEN_SYMBOLS] = {};
  uint32_t position_freq[POSITION_SYMBOLS] = {};
  if (have_previous_) {
    set_costs(previous_litlen_freq_, previous_position_freq_);
  } else {
    for (size_t i = 0; i < n;) {
      if (first_[i + 1] > first_[i]) {
        Match m = matches_[first_[i + 1] - 1];
        ++litlen_freq[m.length + 253];
        ++position_freq[position_symbol(m.distance - 1u)];
        i += m.length;
      } else {
        ++litlen_freq[data_[start + i]];
        ++i;
      }
    }
    set_costs(litlen_freq, position_freq);
  }

  // Costs of the longest match everywhere are a rough guess: the first chunk gets one pass more.
  // Where the path, under the costs it was found with, costs well over its cost under its own
  // statistics, the costs were far off (as where the data changes its kind), and one more pass
  // under the new costs pays; elsewhere it would buy little for its time.
  unsigned passes = passes_ + (have_previous_ ? 0 : 1);
  bool repassed = repass_per_mille_ == 0;
  for (unsigned pass = 0; pass < passes; ++pass) {
    find_path(0, n, lengths_tried_);
    std::fill(std::begin(litlen_freq), std::end(litlen_freq), 0);
    std::fill(std::begin(position_freq), std::end(position_freq), 0);
    for (size_t i = 0; i < n; i += item_length(choice_[i])) {
      ++litlen_freq[choice_[i].symbol];
      if (choice_[i].symbol >= 256) ++position_freq[position_symbol(choice_[i].position)];
    }
    if (pass + 1 < passes) {
      set_costs(litlen_freq, position_freq);
    } else if (!repassed) {
      repassed = true;
      const uint64_t found_cost = cost_[0];
      set_costs(litlen_freq, position_freq);
      uint64_t own = 0;
      for (size_t i = 0; i < n; i += item_length(choice_[i])) {
        own += litlen_cost_[choice_[i].symbol];
        if (choice_[i].symbol >= 256) own += position_cost_[position_symbol(choice_[i].position)];
      }
      if (found_cost * 1000 > own * (1000 + repass_per_mille_)) ++passes;
    }
  }
  std::copy(std::begin(litlen_freq), std::end(litlen_freq), previous_litlen_freq_);
  std::copy(std::begin(position_freq), std::end(position_freq), previous_position_freq_);
  have_previous_ = true;
  for (size_t i = 0; i < n; i += item_length(choice_[i])) items.push_back(choice_[i]);
}

}  // namespace roriza
