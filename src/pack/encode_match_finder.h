// Match finder of the compressor: hash chains over 3-byte prefixes, reaching one window back.
// Positions are inserted in increasing order, each once; a search at a position first inserts
// every position before it that was not yet inserted (or passed over with skip_to).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roriza {

struct Match {
  uint16_t length;    // 3 to 256
  uint16_t distance;  // 1 to 26624: the match starts this many bytes back
};

class MatchFinder {
 public:
  // max_chain: chain entries examined per search; nice_length: a match this long ends a search.
  MatchFinder(const uint8_t* data, size_t size, unsigned max_chain, unsigned nice_length);

  // The longest match at pos of at most (limit - pos) bytes, the nearest among equally long
  // ones; its length is 0 when there is none.
  Match find_longest(size_t pos, size_t limit);
  // Every match at pos that is longer than the ones nearer to it, nearest first: for each length
  // the nearest match of at least that length is among them. Returns how many were stored.
  size_t find_all(size_t pos, size_t limit, Match* out);
  // Passes over the positions before pos without inserting them (inside long matches).
  void skip_to(size_t pos) {
    if (pos > inserted_) inserted_ = pos;
  }

 private:
  void insert_up_to(size_t pos);  // inserts [inserted_, pos)
  uint32_t insert(size_t pos);    // inserts pos; returns the chain head before it (pos + 1 form)

  const uint8_t* data_;
  size_t size_;
  unsigned max_chain_;
  unsigned nice_length_;
  size_t inserted_ = 0;
  std::vector<uint32_t> head_;  // per hash: the latest position + 1, 0 for none
  std::vector<uint32_t> prev_;  // per position modulo the chain size: the previous one + 1
};

}  // namespace roriza
