// Hash chains: head4_ holds the newest position of each 4-byte hash and prev_ links every
// position to the previous one with the same hash; a 4-byte prefix sorts out most candidates
// that a 3-byte one would let through. The chain array covers more than the window, so an entry
// within reach is never overwritten before it is used.
//
// Positions go into the tables a stretch ahead of the searches, in one tight loop whose table
// reads overlap one another; a position's own link is its newest 4-byte candidate, and its
// newest 3-byte candidate is kept in a ring beside the links, so that a search reads neither head
// table. The stretch ahead is short enough that no link a search walks is overwritten by then.
#include "encode/match_finder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/format.h"
#include "encode/common_length.h"

namespace roriza {

namespace {

// 2^17 heads for the 26624 positions in reach: so few unlike prefixes share a chain that the
// walks spend their entries on real candidates. A larger table no longer fits the cache beside
// the rest; a smaller one costs time and bytes.
constexpr unsigned HASH4_BITS = 17;
constexpr unsigned HASH3_BITS = 16;
constexpr size_t CHAIN_SIZE = 32768;  // a power of two above the window's 26624
static_assert(CHAIN_SIZE > WORK_BUFFER_SIZE);
// Heads and links hold a position plus BIAS, so that 0, the mark of none, lies more than a window
// before every position, and a link's place in the chain array is the entry's own low bits.
constexpr uint32_t BIAS = CHAIN_SIZE;
// Positions inserted ahead of a search at most: a link within reach of the search, at most a
// window back, is overwritten only by a position a chain size after it.
constexpr size_t AHEAD = 4096;
static_assert(AHEAD + WORK_BUFFER_SIZE < CHAIN_SIZE);
// The ring of 3-byte candidates, by position; it holds every position inserted and
// not yet searched.
constexpr size_t NEAR3_SIZE = 8192;
static_assert(NEAR3_SIZE > AHEAD && CHAIN_SIZE % NEAR3_SIZE == 0);

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t hash4_of(uint32_t v) {
  return (v * 0x1E35A7BDu) >> (32 - HASH4_BITS);
}

// The 3-byte hash takes the first three bytes as a 4-byte load holds them, so that one load
// serves both hashes, and three bytes read one by one where four are not there hash the same.
inline uint32_t hash3_of(uint32_t load) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t v = load & 0xFFFFFFu;
#else
  const uint32_t v = load >> 8;
#endif
  return (v * 0x9E3779B1u) >> (32 - HASH3_BITS);
}

inline uint32_t hash3(const uint8_t* p) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return hash3_of(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16));
#else
  return hash3_of((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8));
#endif
}

// The tables of the finder that ended last on this thread, kept for the next one: fresh tables
// come from the system a page at a time, kept ones are still in the cache.
struct SpareTables {
  std::vector<uint32_t> head4;
  std::vector<uint32_t> head3;
  std::vector<uint32_t> prev;
  std::vector<uint32_t> near3;
};
thread_local SpareTables spare_tables;

}  // namespace

MatchFinder::MatchFinder(const uint8_t* data, size_t size, unsigned max_chain, unsigned nice_length,
                         unsigned good_length)
    : data_(data),
      size_(size),
      max_chain_(max_chain),
      nice_length_(nice_length),
      good_length_(good_length),
      head4_(std::move(spare_tables.head4)),
      head3_(std::move(spare_tables.head3)),
      prev_(std::move(spare_tables.prev)),
      near3_(std::move(spare_tables.near3)) {
  head4_.assign(size_t{1} << HASH4_BITS, 0);
  head3_.assign(size_t{1} << HASH3_BITS, 0);
  prev_.assign(CHAIN_SIZE, 0);
  near3_.resize(NEAR3_SIZE);
}

MatchFinder::~MatchFinder() {
  spare_tables.head4 = std::move(head4_);
  spare_tables.head3 = std::move(head3_);
  spare_tables.prev = std::move(prev_);
  spare_tables.near3 = std::move(near3_);
}

void MatchFinder::insert_up_to(size_t pos) {
  // Positions with fewer than 4 bytes behind them start no match worth a chain entry.
  const size_t chained = size_ >= 4 ? std::min(pos, size_ - 3) : 0;
  // Local copies of the tables, which the compiler cannot tell apart from the finder's fields.
  uint32_t* head4 = head4_.data();
  uint32_t* head3 = head3_.data();
  uint32_t* prev = prev_.data();
  uint32_t* near3 = near3_.data();
  // In runs that wrap around neither the ring nor, as its size divides the chain array's, the
  // chain array: their places then follow one another.
  for (size_t i = inserted_; i < chained;) {
    const size_t run = std::min(chained - i, NEAR3_SIZE - (i & (NEAR3_SIZE - 1)));
    const uint8_t* p = data_ + i;
    uint32_t here = static_cast<uint32_t>(i + BIAS);
    uint32_t* link = prev + (here & (CHAIN_SIZE - 1));
    uint32_t* ring = near3 + (i & (NEAR3_SIZE - 1));
    for (size_t k = 0; k < run; ++k, ++here) {
      const uint32_t v = load32(p + k);
      uint32_t& head = head4[hash4_of(v)];
      link[k] = head;
      head = here;
      uint32_t& newest3 = head3[hash3_of(v)];
      ring[k] = newest3;
      newest3 = here;
    }
    i += run;
  }
  if (inserted_ < chained) inserted_ = chained;
}

Match MatchFinder::find_longest(size_t pos, size_t limit, unsigned longer_than,
                                unsigned max_chain) {
  Match best_match{0, 0};
  if (pos < searched_) return best_match;  // searched or passed over before
  searched_ = pos + 1;
  if (pos >= inserted_) insert_up_to(pos + AHEAD);
  const size_t max = std::min<size_t>(MAX_MATCH_LENGTH, std::min(limit, size_) - pos);
  if (max < MIN_MATCH_LENGTH) return best_match;
  const unsigned max_length = static_cast<unsigned>(max);
  const uint8_t* here = data_ + pos;
  const uint32_t me = static_cast<uint32_t>(pos + BIAS);
  // The candidates that were newest when pos went in.
  uint32_t candidate4 = 0;
  uint32_t candidate3;
  if (pos + 4 <= size_) {
    candidate4 = prev_[me & (CHAIN_SIZE - 1)];
    candidate3 = near3_[pos & (NEAR3_SIZE - 1)];
  } else {
    // The last three positions go into no table; every position before them is in.
    candidate3 = head3_[hash3(here)];
  }
  const uint32_t distance3 = me - candidate3;
  const uint32_t near3 = distance3 <= WORK_BUFFER_SIZE ? distance3 : 0;
  if (max_length <= longer_than) return best_match;
  if (max_length >= 4) {
    const uint32_t here4 = load32(here);
    uint32_t candidate = candidate4;
    unsigned best = std::max(3u, longer_than);
    unsigned chain = max_chain != 0 ? max_chain : max_chain_;
    const uint32_t* prev = prev_.data();
    // An empty head or link (0) lies more than a window back, like a position out of reach.
    for (uint32_t distance = me - candidate; distance <= WORK_BUFFER_SIZE && chain != 0;
         --chain, distance = me - candidate) {
      const uint8_t* there = here - distance;
      // The next entry is read before this one is looked at, so that the read is under way
      // while a mispredicted look is undone.
      candidate = prev[candidate & (CHAIN_SIZE - 1)];
      if (load32(there + best - 3) == load32(here + best - 3) && load32(there) == here4) {
        unsigned len = common_length(here, there, 4, max_length);
        if (len > best) {
          // A match of good length is rarely beaten far down the chain.
          if (len >= good_length_ && best < good_length_) chain = std::max(chain / 4, 1u);
          best = len;
          best_match = Match{static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
          if (len >= nice_length_ || len == max_length) break;
        }
      }
    }
    if (best_match.length != 0) return best_match;
  }
  if (longer_than < MIN_MATCH_LENGTH && near3 != 0) {
    const uint8_t* there = here - near3;
    if (there[0] == here[0] && there[1] == here[1] && there[2] == here[2])
      best_match = Match{static_cast<uint16_t>(MIN_MATCH_LENGTH), static_cast<uint16_t>(near3)};
  }
  return best_match;
}

}  // namespace roriza
