// Block plans of the compressor: the quick estimate that ranks the ways to cut items into blocks
// follows the exact size of the planned block, so that the cut it ranks first is the cut the
// exact plans would choose.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "encode/block_writer.h"
#include "encode_test_data.h"

namespace roriza {
namespace {

// Literals for the bytes, each 16th byte taken as a match of its own length and distance.
std::vector<LzItem> items_of(const std::vector<uint8_t>& bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<LzItem> items;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 15)
      items.push_back(match_item(3 + rng() % 60, 1 + rng() % 20000));
    else
      items.push_back(literal_item(bytes[i]));
  }
  return items;
}

TEST(BlockPlan, EstimateFollowsThePlannedSize) {
  struct Case {
    const char* name;
    std::vector<LzItem> items;
  };
  std::vector<Case> cases = {
      {"text", items_of(test::text_bytes(20000, 1), 2)},
      {"bytes of a small alphabet", items_of(test::random_bytes(5000, 3, 7), 4)},
      {"bytes of every value", items_of(test::random_bytes(60000, 5), 6)},
      {"literals only", {}},
      {"a single symbol", std::vector<LzItem>(3000, literal_item('a'))},
  };
  for (uint8_t b : test::random_bytes(1000, 7, 40)) cases[3].items.push_back(literal_item(b));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolCounts counts;
    count_symbols(c.items.data(), c.items.size(), counts);
    BlockPlan plan;
    plan_counts(counts, plan);
    const double estimate = estimate_bits(counts);
    // Within 4 % and 200 bits of the exact size: the codes' waste against the entropy and the
    // lists' bits are all that may differ.
    EXPECT_NEAR(estimate, static_cast<double>(plan.total_bits),
                200 + 0.04 * static_cast<double>(plan.total_bits));
    // The entropy as exact logarithms give it, with the same allowance for the lists: the
    // estimate's quick logarithms are off by less than 0.01 bits a symbol.
    double exact = static_cast<double>(counts.extra_bits);
    for (auto [freq, n] :
         {std::pair{counts.litlen, LITLEN_SYMBOLS}, std::pair{counts.position, POSITION_SYMBOLS}}) {
      double total = 0;
      for (unsigned s = 0; s < n; ++s) total += freq[s];
      for (unsigned s = 0; s < n; ++s)
        if (freq[s] != 0) exact += freq[s] * std::log2(total / freq[s]) + 4.0;
    }
    EXPECT_NEAR(estimate, exact, 0.01 * static_cast<double>(c.items.size()));
  }
}

TEST(BlockPlan, EstimateRanksCutsLikeThePlans) {
  // Text, then bytes of another alphabet: cutting where they meet makes the smallest blocks.
  std::vector<LzItem> items = items_of(test::text_bytes(12000, 8), 9);
  std::vector<uint8_t> other = test::random_bytes(12000, 10, 30);
  for (uint8_t& b : other) b = static_cast<uint8_t>(b + 150);
  const std::vector<LzItem> second = items_of(other, 11);
  const size_t meet = items.size();
  items.insert(items.end(), second.begin(), second.end());
  auto estimate_of = [&](size_t from, size_t to) {
    SymbolCounts counts;
    count_symbols(items.data() + from, to - from, counts);
    return estimate_bits(counts);
  };
  auto planned = [&](size_t from, size_t to) {
    BlockPlan plan;
    plan_block(items.data() + from, to - from, plan);
    return plan.total_bits;
  };
  for (size_t cut : {meet / 4, meet / 2, meet + (items.size() - meet) / 2}) {
    SCOPED_TRACE(cut);
    EXPECT_LT(estimate_of(0, meet) + estimate_of(meet, items.size()),
              estimate_of(0, cut) + estimate_of(cut, items.size()));
    EXPECT_LT(planned(0, meet) + planned(meet, items.size()),
              planned(0, cut) + planned(cut, items.size()));
  }
}

}  // namespace
}  // namespace roriza
