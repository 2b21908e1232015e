// Binary-tree match finder of the optimal parse: for every 3-byte hash a binary search tree of
// the positions within one window, ordered by the bytes that follow them, newest at the root.
// Each search also inserts its position, so every position must be searched or skipped in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/match_finder.h"

namespace roriza {

class TreeMatchFinder {
 public:
  // max_depth: tree nodes visited per search; nice_length: a match this long ends a search.
  TreeMatchFinder(const uint8_t* data, size_t size, unsigned max_depth, unsigned nice_length);

  // Inserts pos and stores every match at pos that is longer than the ones nearer to it,
  // nearest first, cut to at most (limit - pos) bytes. Positions before pos that were neither
  // searched nor skipped are skipped first. Returns how many were stored.
  size_t find_all(size_t pos, size_t limit, Match* out);
  // Inserts pos without reporting matches.
  void skip(size_t pos);

 private:
  template <bool report>
  size_t advance(size_t pos, size_t limit, Match* out);

  const uint8_t* data_;
  size_t size_;
  unsigned max_depth_;
  unsigned nice_length_;
  size_t next_ = 0;              // the next position to insert
  std::vector<uint32_t> head_;   // per hash: the newest position + 1, 0 for none
  std::vector<uint32_t> child_;  // per position modulo the tree size: smaller, larger (+ 1)
};

}  // namespace roriza
