// The search walks down from the root, which becomes the new position: nodes whose following
// bytes sort below the new position's hang to its left, the others to its right, so the tree
// stays ordered while the walk reports each longer match it meets. Positions are stored + 1
// with 0 for none; a node more than a window back ends the walk, and the node array covers
// more than the window, so no reachable node has been overwritten.
#include "encode/tree_finder.h"

#include <algorithm>

#include "archive/format.h"
#include "encode/common_length.h"

namespace roriza {

namespace {

constexpr unsigned TREE_HASH_BITS = 16;
constexpr size_t TREE_SIZE = 32768;  // a power of two above the window's 26624
static_assert(TREE_SIZE > WORK_BUFFER_SIZE);

inline uint32_t tree_hash(const uint8_t* p) {
  uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return (v * 0x9E3779B1u) >> (32 - TREE_HASH_BITS);
}

}  // namespace

TreeMatchFinder::TreeMatchFinder(const uint8_t* data, size_t size, unsigned max_depth,
                                 unsigned nice_length)
    : data_(data),
      size_(size),
      max_depth_(max_depth),
      nice_length_(std::min(nice_length, MAX_MATCH_LENGTH)),
      head_(size_t{1} << TREE_HASH_BITS, 0),
      child_(2 * TREE_SIZE, 0) {}

size_t TreeMatchFinder::find_all(size_t pos, size_t limit, Match* out) {
  while (next_ < pos) advance<false>(next_, size_, nullptr);
  if (next_ > pos) return 0;
  return advance<true>(pos, limit, out);
}

void TreeMatchFinder::skip(size_t pos) {
  while (next_ <= pos) advance<false>(next_, size_, nullptr);
}

template <bool report>
size_t TreeMatchFinder::advance(size_t pos, size_t limit, Match* out) {
  next_ = pos + 1;
  uint32_t* const links = child_.data();
  const size_t slot = pos & (TREE_SIZE - 1);
  uint32_t* smaller = &links[2 * slot];     // where the next node sorting below pos goes
  uint32_t* larger = &links[2 * slot + 1];  // where the next node sorting above pos goes
  if (pos + MIN_MATCH_LENGTH > size_) {
    *smaller = *larger = 0;
    return 0;
  }
  // The tree is ordered on up to the longest match; reports are cut to the limit.
  const unsigned max_length =
      static_cast<unsigned>(std::min<size_t>(MAX_MATCH_LENGTH, size_ - pos));
  const unsigned report_limit =
      static_cast<unsigned>(std::min<size_t>(max_length, std::min(limit, size_) - pos));
  uint32_t& head = head_[tree_hash(data_ + pos)];
  uint32_t node = head;
  head = static_cast<uint32_t>(pos + 1);
  const uint8_t* here = data_ + pos;
  unsigned smaller_length = 0;  // bytes every node under `smaller` shares with pos
  unsigned larger_length = 0;
  unsigned best = MIN_MATCH_LENGTH - 1;
  size_t stored = 0;
  unsigned depth = max_depth_;
  while (node != 0) {
    const size_t from = node - 1;
    const size_t distance = pos - from;
    if (distance > WORK_BUFFER_SIZE || depth-- == 0) break;
    const uint8_t* there = data_ + from;
    const size_t node_slot = from & (TREE_SIZE - 1);
    unsigned len = common_length(here, there, std::min(smaller_length, larger_length), max_length);
    if (report && len > best && report_limit >= MIN_MATCH_LENGTH) {
      best = len;
      unsigned cut = std::min(len, report_limit);
      if (stored == 0 || cut > out[stored - 1].length)
        out[stored++] = Match{static_cast<uint16_t>(cut), static_cast<uint16_t>(distance)};
    }
    if (len >= nice_length_ || len == max_length) {
      // As long as pos for the tree's order: pos takes over the node's subtrees.
      *smaller = links[2 * node_slot];
      *larger = links[2 * node_slot + 1];
      return stored;
    }
    if (there[len] < here[len]) {
      *smaller = node;
      smaller = &links[2 * node_slot + 1];
      smaller_length = len;
    } else {
      *larger = node;
      larger = &links[2 * node_slot];
      larger_length = len;
    }
    node = *(there[len] < here[len] ? smaller : larger);
  }
  *smaller = *larger = 0;
  return stored;
}

}  // namespace roriza
