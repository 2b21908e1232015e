// Code lengths of the compressor: complete prefix codes within the length limit, whatever the
// frequencies, and the canonical values the decoder derives from the same lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "encode/huffman.h"

namespace roriza {
namespace {

// Kraft sum scaled by 2^16: 65536 for a complete code.
uint64_t kraft(const std::vector<uint8_t>& lengths) {
  uint64_t sum = 0;
  for (uint8_t l : lengths)
    if (l != 0) sum += uint64_t{1} << (16 - l);
  return sum;
}

TEST(EncodeHuffman, LengthsFormCompleteCodesWithinTheLimit) {
  struct Case {
    const char* name;
    std::vector<uint32_t> freq;
    unsigned limit;
  };
  std::vector<Case> cases;
  std::vector<uint32_t> fib(40);
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  cases.push_back({"fibonacci, 40 symbols, limit 16", fib, 16});
  cases.push_back({"fibonacci, 19 symbols, limit 7", {fib.begin(), fib.begin() + 19}, 7});
  std::vector<uint32_t> sparse(510, 0);
  sparse[3] = 1000000;
  sparse[400] = 1;
  sparse[509] = 2;
  cases.push_back({"three used of 510", sparse, 16});
  cases.push_back({"two used", {0, 5, 0, 9}, 16});
  std::vector<uint32_t> flat(256, 7);
  cases.push_back({"256 equal", flat, 8});
  // More symbols than a block's codes have: the work arrays come from the heap.
  std::vector<uint32_t> wide(700);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = i % 5 == 0 ? 0 : uint32_t{1} << (i % 29);
  cases.push_back({"560 used of 700, limited", wide, 16});
  std::vector<uint32_t> wide_flat(600, 3);
  cases.push_back({"600 equal", wide_flat, 16});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> lengths(c.freq.size());
    unsigned used = build_code_lengths(c.freq.data(), static_cast<unsigned>(c.freq.size()), c.limit,
                                       lengths.data());
    EXPECT_EQ(kraft(lengths), 65536u);
    for (size_t s = 0; s < c.freq.size(); ++s) {
      EXPECT_LE(lengths[s], c.limit);
      EXPECT_EQ(lengths[s] != 0, c.freq[s] != 0);
    }
    EXPECT_EQ(used,
              static_cast<unsigned>(c.freq.size() - std::count(c.freq.begin(), c.freq.end(), 0u)));
  }
}

// Cost of the optimal code (sum of frequency times length) by merging the two lightest weights
// until one is left, each merge adding its weight.
uint64_t optimal_cost(const std::vector<uint32_t>& freq) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> heap;
  for (uint32_t f : freq)
    if (f != 0) heap.push(f);
  uint64_t cost = 0;
  while (heap.size() > 1) {
    uint64_t a = heap.top();
    heap.pop();
    uint64_t b = heap.top();
    heap.pop();
    cost += a + b;
    heap.push(a + b);
  }
  return cost;
}

// Where the limit does not bind, the lengths are those of an optimal code: a fault in the order
// the symbols are taken in still gives a complete code, but a costlier one. Frequencies of one
// to four bytes, few and many symbols, many equal ones.
TEST(EncodeHuffman, LengthsAreOptimalWhereTheLimitDoesNotBind) {
  struct Case {
    const char* name;
    size_t symbols;
    uint32_t highest;
    int zero_every;  // every n-th symbol unused, 0 for none
  };
  const Case cases[] = {
      {"17 symbols below 2^8", 17, 255, 0},       {"19 symbols below 2^16", 19, 65535, 4},
      {"40 symbols below 2^8", 40, 255, 3},       {"510 symbols below 2^8", 510, 200, 5},
      {"510 symbols below 2^17", 510, 131071, 2}, {"300 symbols below 2^24", 300, 1u << 24, 7},
      {"64 symbols below 2^31", 64, 1u << 31, 0}, {"510 symbols of 4 values", 510, 4, 0},
  };
  std::mt19937 rng(21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> freq(c.symbols);
    for (size_t s = 0; s < c.symbols; ++s) {
      // Spread over every size below the highest, so that every byte of the frequencies counts.
      const uint32_t top = c.highest >> (rng() % 24);
      freq[s] = c.zero_every != 0 && s % c.zero_every == 0 ? 0 : 1 + rng() % (top == 0 ? 1 : top);
    }
    std::vector<uint8_t> lengths(c.symbols);
    build_code_lengths(freq.data(), static_cast<unsigned>(c.symbols), 32, lengths.data());
    uint64_t cost = 0;
    for (size_t s = 0; s < c.symbols; ++s) cost += uint64_t{freq[s]} * lengths[s];
    EXPECT_EQ(cost, optimal_cost(freq));
    uint64_t kraft32 = 0;  // the Kraft sum scaled by 2^32
    for (uint8_t l : lengths)
      if (l != 0) kraft32 += uint64_t{1} << (32 - l);
    EXPECT_EQ(kraft32, uint64_t{1} << 32);
  }
}

// The least total of weight times length over every complete code of lengths 1 to limit.
uint64_t cheapest_by_trying_all(const std::vector<uint32_t>& w, unsigned limit) {
  const size_t n = w.size();
  std::vector<unsigned> len(n, 1);
  uint64_t best = UINT64_MAX;
  for (;;) {
    uint64_t sum = 0;
    for (unsigned l : len) sum += uint64_t{1} << (16 - l);
    if (sum == 65536) {
      uint64_t cost = 0;
      for (size_t i = 0; i < n; ++i) cost += uint64_t{w[i]} * len[i];
      best = std::min(best, cost);
    }
    size_t i = 0;
    while (i < n && len[i] == limit) len[i++] = 1;
    if (i == n) return best;
    ++len[i];
  }
}

TEST(EncodeHuffman, LimitedLengthsAreTheCheapestWithinTheLimit) {
  // Weights that make deep trees (doubling, Fibonacci-like) and mixed ones, on alphabets of 2 to
  // 7 symbols, at every limit from the shortest possible up to one that does not bind.
  std::mt19937 rng(12);
  int limited = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const size_t n = 2 + trial % 6;
    std::vector<uint32_t> w(n);
    for (size_t i = 0; i < n; ++i) {
      switch (trial % 3) {
        case 0:
          w[i] = uint32_t{1} << (rng() % 12);
          break;
        case 1:
          w[i] = 1 + rng() % 100;
          break;
        default:
          w[i] = i < 2 ? 1 : w[i - 1] + w[i - 2] + rng() % 3;
          break;
      }
    }
    std::shuffle(w.begin(), w.end(), rng);
    unsigned shortest = 1;
    while ((size_t{1} << shortest) < n) ++shortest;
    for (unsigned limit = shortest; limit < n; ++limit) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " limit " + std::to_string(limit));
      std::vector<uint8_t> lengths(n);
      build_code_lengths(w.data(), static_cast<unsigned>(n), limit, lengths.data());
      uint64_t cost = 0;
      for (size_t i = 0; i < n; ++i) {
        ASSERT_GE(lengths[i], 1);
        ASSERT_LE(lengths[i], limit);
        cost += uint64_t{w[i]} * lengths[i];
      }
      EXPECT_EQ(kraft(lengths), 65536u);
      const uint64_t unlimited = cheapest_by_trying_all(w, static_cast<unsigned>(n - 1));
      const uint64_t best = cheapest_by_trying_all(w, limit);
      EXPECT_EQ(cost, best);
      if (best > unlimited) ++limited;
    }
  }
  // The limit was below the Huffman tree's depth in many of the cases.
  EXPECT_GT(limited, 100);
}

TEST(EncodeHuffman, FewerThanTwoSymbolsGiveNoLengths) {
  for (std::vector<uint32_t> freq : {std::vector<uint32_t>{0, 0, 0}, {0, 4, 0}}) {
    std::vector<uint8_t> lengths(freq.size(), 9);
    build_code_lengths(freq.data(), 3, 16, lengths.data());
    EXPECT_EQ(lengths, std::vector<uint8_t>(3, 0));
  }
}

TEST(EncodeHuffman, CanonicalCodesGoShortestFirstThenBySymbol) {
  std::vector<uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
  std::vector<uint16_t> codes(lengths.size());
  assign_canonical_codes(lengths.data(), 8, codes.data());
  EXPECT_EQ(codes, (std::vector<uint16_t>{2, 3, 4, 5, 6, 0, 14, 15}));
}

}  // namespace
}  // namespace roriza
