// Hash chains: head_ holds the latest position of each 3-byte hash and prev_ links every
// position to the previous one with the same hash. The chain array covers more than the window,
// so an entry within reach is never overwritten before it is used.
#include "pack/encode_match_finder.h"

#include <algorithm>
#include <cstring>

#include "archive/format.h"

namespace roriza {

namespace {

constexpr unsigned HASH_BITS = 16;
constexpr size_t CHAIN_SIZE = 32768;  // a power of two above the window's 26624
static_assert(CHAIN_SIZE > WORK_BUFFER_SIZE);

inline uint32_t hash3(const uint8_t* p) {
  uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return (v * 0x9E3779B1u) >> (32 - HASH_BITS);
}

// Bytes in common at a and b, at most max.
inline unsigned common_length(const uint8_t* a, const uint8_t* b, unsigned max) {
  unsigned n = 0;
  while (n + 8 <= max) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
#else
      return n + static_cast<unsigned>(__builtin_clzll(x ^ y)) / 8;
#endif
    }
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

MatchFinder::MatchFinder(const uint8_t* data, size_t size, unsigned max_chain, unsigned nice_length)
    : data_(data),
      size_(size),
      max_chain_(max_chain),
      nice_length_(nice_length),
      head_(size_t{1} << HASH_BITS, 0),
      prev_(CHAIN_SIZE, 0) {}

uint32_t MatchFinder::insert(size_t pos) {
  if (pos + MIN_MATCH_LENGTH > size_) return 0;
  uint32_t& head = head_[hash3(data_ + pos)];
  uint32_t before = head;
  prev_[pos & (CHAIN_SIZE - 1)] = before;
  head = static_cast<uint32_t>(pos + 1);
  return before;
}

void MatchFinder::insert_up_to(size_t pos) {
  for (; inserted_ < pos; ++inserted_) insert(inserted_);
}

Match MatchFinder::find_longest(size_t pos, size_t limit) {
  Match best{0, 0};
  size_t out = 0;
  Match found[MAX_MATCH_LENGTH];
  out = find_all(pos, limit, found);
  if (out > 0) best = found[out - 1];
  return best;
}

size_t MatchFinder::find_all(size_t pos, size_t limit, Match* out) {
  insert_up_to(pos);
  if (inserted_ > pos) return 0;  // already inserted: passed over inside a match
  uint32_t candidate = insert(pos);
  inserted_ = pos + 1;
  size_t max = std::min<size_t>(MAX_MATCH_LENGTH, std::min(limit, size_) - pos);
  if (max < MIN_MATCH_LENGTH) return 0;
  const unsigned max_length = static_cast<unsigned>(max);
  const uint8_t* here = data_ + pos;
  unsigned best = MIN_MATCH_LENGTH - 1;
  size_t stored = 0;
  unsigned chain = max_chain_;
  while (candidate != 0 && chain-- > 0) {
    size_t from = candidate - 1;
    size_t distance = pos - from;
    if (distance > WORK_BUFFER_SIZE) break;
    const uint8_t* there = data_ + from;
    if (there[best] == here[best] && there[0] == here[0]) {
      unsigned len = common_length(here, there, max_length);
      if (len > best) {
        best = len;
        out[stored++] = Match{static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
        if (len >= nice_length_ || len == max_length) break;
      }
    }
    candidate = prev_[from & (CHAIN_SIZE - 1)];
  }
  return stored;
}

}  // namespace roriza
