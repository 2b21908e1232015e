// The binary-tree match finder against a brute-force search: searched without a depth limit it
// reports, for every length, the nearest match of at least that length, within one window and
// the limit, whether the positions between searches were searched or skipped.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/format.h"
#include "encode/tree_finder.h"

namespace roriza {
namespace {

// Every match at pos longer than the ones nearer to it, nearest first, by trying every distance.
std::vector<Match> brute_force(const std::vector<uint8_t>& d, size_t pos, size_t limit) {
  std::vector<Match> out;
  const size_t max = std::min<size_t>(MAX_MATCH_LENGTH, std::min(limit, d.size()) - pos);
  size_t best = MIN_MATCH_LENGTH - 1;
  for (size_t dist = 1; dist <= std::min<size_t>(pos, WORK_BUFFER_SIZE); ++dist) {
    size_t n = 0;
    while (n < max && d[pos + n] == d[pos - dist + n]) ++n;
    if (n > best) {
      best = n;
      out.push_back(Match{static_cast<uint16_t>(n), static_cast<uint16_t>(dist)});
    }
  }
  return out;
}

struct FinderCase {
  const char* name;
  std::vector<uint8_t> data;
  size_t first_checked;  // positions before it are skipped
  size_t step;           // searched positions; those between are skipped
  size_t limit_margin;   // the search limit lies this far behind pos (0: the data's end)
};

std::vector<uint8_t> letters(size_t n, unsigned alphabet, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>('a' + rng() % alphabet);
  return v;
}

std::vector<FinderCase> cases() {
  std::vector<FinderCase> c;
  c.push_back({"two_letters", letters(3000, 2, 1), 0, 1, 0});
  c.push_back({"four_letters_skips", letters(5000, 4, 2), 0, 7, 0});
  c.push_back({"all_equal", std::vector<uint8_t>(2000, 'x'), 0, 1, 0});
  c.push_back({"limited_reach", letters(3000, 3, 3), 0, 1, 5});
  // A block repeated just within and just beyond the window's reach.
  std::vector<uint8_t> far = letters(WORK_BUFFER_SIZE - 40, 26, 4);
  std::vector<uint8_t> data = far;
  data.insert(data.end(), far.begin(), far.begin() + 200);
  data.insert(data.end(), far.begin(), far.end());
  c.push_back({"window_reach", data, WORK_BUFFER_SIZE - 60, 37, 0});
  return c;
}

TEST(TreeMatchFinder, FindsTheNearestMatchOfEveryLength) {
  for (const FinderCase& c : cases()) {
    SCOPED_TRACE(c.name);
    TreeMatchFinder finder(c.data.data(), c.data.size(), 1u << 30, MAX_MATCH_LENGTH);
    Match found[MAX_MATCH_LENGTH];
    size_t checked = 0;
    for (size_t pos = c.first_checked; pos < c.data.size(); pos += c.step) {
      size_t limit =
          c.limit_margin == 0 ? c.data.size() : std::min(c.data.size(), pos + c.limit_margin);
      size_t n = finder.find_all(pos, limit, found);
      std::vector<Match> expected = brute_force(c.data, pos, limit);
      ASSERT_EQ(n, expected.size()) << "at " << pos;
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(found[k].length, expected[k].length) << "at " << pos << " match " << k;
        EXPECT_EQ(found[k].distance, expected[k].distance) << "at " << pos << " match " << k;
      }
      checked += n;
      // The window case checks stretches of positions only, skipping the rest in one call.
      if (c.step > 1 && pos + c.step < c.data.size()) finder.skip(pos + c.step - 1);
    }
    EXPECT_GT(checked, 0u);
  }
}

TEST(TreeMatchFinder, AShallowSearchReportsOnlyRealMatches) {
  std::vector<uint8_t> data = letters(20000, 3, 9);
  TreeMatchFinder finder(data.data(), data.size(), 4, 32);
  Match found[MAX_MATCH_LENGTH];
  for (size_t pos = 0; pos < data.size(); ++pos) {
    size_t n = finder.find_all(pos, data.size(), found);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_GE(found[k].length, MIN_MATCH_LENGTH);
      ASSERT_LE(found[k].distance, pos);
      if (k > 0) {
        ASSERT_GT(found[k].length, found[k - 1].length);
      }
      for (size_t i = 0; i < found[k].length; ++i)
        ASSERT_EQ(data[pos + i], data[pos - found[k].distance + i]) << "at " << pos;
    }
  }
}

}  // namespace
}  // namespace roriza
