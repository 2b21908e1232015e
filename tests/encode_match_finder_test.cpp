// The lazy parse's match finder on small inputs with known answers: the longest match within the
// chain, a 3-byte match when nothing longer exists, nothing beyond one window, the limit obeyed,
// and the search cut short once a good match is found; and on inputs several chain arrays long
// against an exhaustive search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/format.h"
#include "encode/match_finder.h"
#include "encode_test_data.h"

namespace roriza {
namespace {

struct FindCase {
  const char* name;
  std::vector<uint8_t> data;
  size_t pos;
  size_t limit;
  unsigned length;
  unsigned distance;
};

std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> spaced(size_t gap, const std::string& word) {
  // word, gap bytes of a running counter that repeats nowhere within reach, word again
  std::vector<uint8_t> v = bytes(word);
  for (size_t i = 0; i < gap; ++i) v.push_back(static_cast<uint8_t>(i * 7 % 251 + (i / 251) % 3));
  std::vector<uint8_t> w = bytes(word);
  v.insert(v.end(), w.begin(), w.end());
  return v;
}

// `far` at 0, `near` at `gap`, counter bytes between them and after, and `far` again at `at`: the
// longer match lies behind the nearer one in the chain, reached through a link.
std::vector<uint8_t> behind_a_nearer_one(const std::string& far, const std::string& near,
                                         size_t gap, size_t at) {
  std::vector<uint8_t> v = bytes(far);
  auto fill_to = [&v](size_t n) {
    for (size_t i = v.size(); i < n; ++i)
      v.push_back(static_cast<uint8_t>(i * 7 % 251 + (i / 251) % 3));
  };
  fill_to(gap);
  for (char c : near) v.push_back(static_cast<uint8_t>(c));
  fill_to(at);
  for (char c : far) v.push_back(static_cast<uint8_t>(c));
  return v;
}

TEST(MatchFinder, FindsTheKnownMatch) {
  std::vector<FindCase> cases = {
      {"longest_not_nearest", bytes("abcdefXabcdQabcdefY"), 12, 19, 6, 12},
      {"nearest_of_equals", bytes("abcdZabcdYabcdX"), 10, 15, 4, 5},
      {"three_bytes_only", bytes("xyz12xyz"), 5, 8, 3, 5},
      {"nothing", bytes("abcdefgh"), 4, 8, 0, 0},
      {"cut_to_the_limit", bytes("abcdefgh-abcdefgh"), 9, 14, 5, 9},
      {"too_short_for_a_match", bytes("abcab"), 3, 5, 0, 0},
      {"overlapping_run", bytes("aaaaaaaaaa"), 1, 10, 9, 1},
      {"at_the_window_edge", spaced(WORK_BUFFER_SIZE - 8, "edgeword"), WORK_BUFFER_SIZE,
       WORK_BUFFER_SIZE + 8, 8, WORK_BUFFER_SIZE},
      {"beyond_the_window", spaced(WORK_BUFFER_SIZE - 7, "edgeword"), WORK_BUFFER_SIZE + 1,
       WORK_BUFFER_SIZE + 9, 0, 0},
      // Through a link: the longer match a whole window back, then one byte too far, where the
      // nearer shorter one is all there is.
      {"linked_at_the_window_edge",
       behind_a_nearer_one("edgewordXY", "edgewordZZ", 13000, WORK_BUFFER_SIZE), WORK_BUFFER_SIZE,
       WORK_BUFFER_SIZE + 10, 10, WORK_BUFFER_SIZE},
      {"linked_beyond_the_window",
       behind_a_nearer_one("edgewordXY", "edgewordZZ", 13000, WORK_BUFFER_SIZE + 1),
       WORK_BUFFER_SIZE + 1, WORK_BUFFER_SIZE + 11, 8, WORK_BUFFER_SIZE + 1 - 13000},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFinder finder(c.data.data(), c.data.size(), 64, MAX_MATCH_LENGTH);
    Match m = finder.find_longest(c.pos, c.limit);
    EXPECT_EQ(m.length, c.length);
    if (c.length != 0) {
      EXPECT_EQ(m.distance, c.distance);
    }
  }
}

// The lazy parse's second look asks only for matches longer than the one in hand: a nearer
// shorter match must not hide a longer one, and none at all is found when nothing is longer.
TEST(MatchFinder, FindsOnlyLongerMatches) {
  struct LongerCase {
    const char* name;
    std::vector<uint8_t> data;
    size_t pos;
    size_t limit;
    unsigned longer_than;
    unsigned length;
    unsigned distance;
  };
  std::vector<LongerCase> cases = {
      {"longer_one_behind_a_nearer_one", bytes("abcdefXabcdQabcdefY"), 12, 19, 4, 6, 12},
      {"none_longer", bytes("abcdefXabcdQabcdefY"), 12, 19, 6, 0, 0},
      {"one_byte_longer", bytes("abcdeXabcdYabcdeZ"), 11, 17, 4, 5, 11},
      {"three_bytes_when_shorter_asked", bytes("xyz12xyz"), 5, 8, 2, 3, 5},
      {"no_three_bytes_when_three_in_hand", bytes("xyz12xyz"), 5, 8, 3, 0, 0},
      {"limit_reached_by_the_one_in_hand", bytes("abcdefgh-abcdefgh"), 9, 14, 5, 0, 0},
      {"limit_one_beyond", bytes("abcdefgh-abcdefgh"), 9, 14, 4, 5, 9},
      {"long_run", bytes(std::string(300, 'a')), 1, 300, 200, MAX_MATCH_LENGTH, 1},
  };
  for (const LongerCase& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFinder finder(c.data.data(), c.data.size(), 64, MAX_MATCH_LENGTH);
    Match m = finder.find_longest(c.pos, c.limit, c.longer_than);
    EXPECT_EQ(m.length, c.length);
    if (c.length != 0) {
      EXPECT_EQ(m.distance, c.distance);
    }
  }
}

// A search's own chain limit: the lazy parse's look one position further walks fewer entries,
// and the longest match beyond them stays unseen; 0 keeps the finder's limit.
TEST(MatchFinder, OneSearchWalksItsOwnChainLimit) {
  // "abcdefgh" at 0, "abcd" at 9 and 14, "abcdefgh" again at 19.
  const std::vector<uint8_t> data = bytes("abcdefgh1abcd2abcd3abcdefgh");
  struct ChainCase {
    unsigned max_chain;
    unsigned length;
    unsigned distance;
  };
  for (const ChainCase& c : std::vector<ChainCase>{{1, 4, 5}, {2, 4, 5}, {3, 8, 19}, {0, 8, 19}}) {
    SCOPED_TRACE(c.max_chain);
    MatchFinder finder(data.data(), data.size(), 64, MAX_MATCH_LENGTH);
    Match m = finder.find_longest(19, data.size(), 0, c.max_chain);
    EXPECT_EQ(m.length, c.length);
    EXPECT_EQ(m.distance, c.distance);
  }
}

// A match of good length cuts the rest of the search to a quarter of the entries it has left:
// the longer match behind three more entries is found only when a quarter still reaches it.
TEST(MatchFinder, AGoodMatchShortensTheSearch) {
  // Nearest first: an 8-byte match, three 4-byte ones, then the 12-byte one.
  const std::vector<uint8_t> data = bytes("abcdefghijkl-abcdQ-abcdR-abcdS-abcdefgh2-abcdefghijkl");
  const size_t pos = data.size() - 12;
  struct GoodCase {
    unsigned max_chain;
    unsigned good_length;
    unsigned length;
    unsigned distance;
  };
  for (const GoodCase& c : std::vector<GoodCase>{
           {8, MAX_MATCH_LENGTH + 1, 12, 41}, {8, 9, 12, 41}, {8, 8, 8, 10}, {20, 8, 12, 41}}) {
    SCOPED_TRACE(std::to_string(c.max_chain) + " entries, good length " +
                 std::to_string(c.good_length));
    MatchFinder finder(data.data(), data.size(), c.max_chain, MAX_MATCH_LENGTH, c.good_length);
    Match m = finder.find_longest(pos, data.size());
    EXPECT_EQ(m.length, c.length);
    EXPECT_EQ(m.distance, c.distance);
  }
}

// With a chain limit beyond any chain, a search at every position in turn finds what an
// exhaustive search finds: the longest match of 4 bytes or more within the window, the nearest of
// equally long ones; where there is none, a 3-byte match that is real and within reach, and over
// an alphabet of four letters (whose 64 prefixes of 3 bytes share no entry of the finder's
// table) the nearest one. The inputs are several times the chain array's size, so that its
// entries are reused while the finder inserts positions ahead of its searches.
TEST(MatchFinder, FindsWhatAnExhaustiveSearchFinds) {
  struct ExhaustiveCase {
    const char* name;
    std::vector<uint8_t> data;
    size_t every;   // positions compared: every such one
    bool nearest3;  // the nearest 3-byte match is expected where nothing is longer
  };
  std::vector<ExhaustiveCase> cases = {
      {"four_letters", test::random_bytes(100000, 7, 4), 1, true},
      {"sixteen_letters", test::random_bytes(100000, 11, 16), 1, false},
      {"words", test::text_bytes(80000, 3), 7, false},
  };
  auto prefix = [](const uint8_t* p, unsigned n) {
    uint32_t v = 0;
    for (unsigned k = 0; k < n; ++k) v |= uint32_t{p[k]} << (8 * k);
    return v;
  };
  for (const ExhaustiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* d = c.data.data();
    const size_t n = c.data.size();
    MatchFinder finder(d, n, 1u << 30, MAX_MATCH_LENGTH);
    // Every earlier position of each 4-byte prefix, the newest last; the newest of each 3-byte one.
    std::map<uint32_t, std::vector<uint32_t>> seen4;
    std::map<uint32_t, size_t> newest3;
    const std::vector<uint32_t> none;
    size_t mismatches = 0;
    size_t compared[2] = {0, 0};  // positions with a match of 4 bytes or more, of 3 bytes
    for (size_t pos = 0; pos < n && mismatches < 5; ++pos) {
      const Match m = finder.find_longest(pos, n);
      const unsigned max = static_cast<unsigned>(std::min<size_t>(MAX_MATCH_LENGTH, n - pos));
      if (max < MIN_MATCH_LENGTH) {
        EXPECT_EQ(m.length, 0u) << "at " << pos;
        continue;
      }
      std::vector<uint32_t>* earlier = max >= 4 ? &seen4[prefix(d + pos, 4)] : nullptr;
      const uint32_t key3 = prefix(d + pos, 3);
      if (pos % c.every == 0) {
        unsigned best = 0;
        unsigned best_distance = 0;
        const std::vector<uint32_t>& list = earlier != nullptr ? *earlier : none;
        for (auto it = list.rbegin(); it != list.rend() && pos - *it <= WORK_BUFFER_SIZE; ++it) {
          unsigned len = 4;
          while (len < max && d[*it + len] == d[pos + len]) ++len;
          if (len > best) {
            best = len;
            best_distance = static_cast<unsigned>(pos - *it);
          }
        }
        auto three = newest3.find(key3);
        const unsigned distance3 = three != newest3.end() && pos - three->second <= WORK_BUFFER_SIZE
                                       ? static_cast<unsigned>(pos - three->second)
                                       : 0;
        if (best != 0) {
          ++compared[0];
          mismatches += m.length != best || m.distance != best_distance;
          EXPECT_EQ(m.length, best) << "at " << pos;
          EXPECT_EQ(m.distance, best_distance) << "at " << pos;
        } else if (c.nearest3) {
          compared[1] += distance3 != 0;
          mismatches += m.distance != distance3;
          EXPECT_EQ(m.length, distance3 != 0 ? MIN_MATCH_LENGTH : 0u) << "at " << pos;
          EXPECT_EQ(m.distance, distance3) << "at " << pos;
        } else if (m.length != 0) {
          ++compared[1];
          EXPECT_EQ(m.length, MIN_MATCH_LENGTH) << "at " << pos;
          ASSERT_GE(m.distance, 1u);
          ASSERT_LE(m.distance, std::min<size_t>(pos, WORK_BUFFER_SIZE)) << "at " << pos;
          for (unsigned k = 0; k < MIN_MATCH_LENGTH; ++k)
            EXPECT_EQ(d[pos - m.distance + k], d[pos + k]) << "at " << pos;
        }
      }
      if (earlier != nullptr) earlier->push_back(static_cast<uint32_t>(pos));
      // Like the finder, the last three positions go into no table.
      if (max >= 4) newest3[key3] = pos;
    }
    EXPECT_GT(compared[0], n / (10 * c.every));
    if (c.nearest3) {
      EXPECT_GT(compared[1], 100u);
    }
  }
}

}  // namespace
}  // namespace roriza
