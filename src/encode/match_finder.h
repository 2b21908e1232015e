// Match finder of the lazy parse: hash chains over 4-byte prefixes and, for 3-byte matches, the
// newest position of every 3-byte prefix, reaching one window back. Positions are inserted in
// increasing order, each once, a stretch ahead of the searches; a search sees only the positions
// before its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format.h"

namespace roriza {

struct Match {
  uint16_t length;    // 3 to 256
  uint16_t distance;  // 1 to 26624: the match starts this many bytes back
};

class MatchFinder {
 public:
  // max_chain: chain entries examined per search; nice_length: a match this long ends a search;
  // good_length: once a search has found a match this long, it walks at most a quarter of the
  // entries it has left (at least one: the one in hand).
  MatchFinder(const uint8_t* data, size_t size, unsigned max_chain, unsigned nice_length,
              unsigned good_length = MAX_MATCH_LENGTH + 1);
  // The tables are kept for the next finder made on the same thread.
  ~MatchFinder();
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // The longest match at pos of at most (limit - pos) bytes, the nearest among equally long
  // ones found; its length is 0 when there is none. A 3-byte match is the nearest one only. Each
  // position is searched at most once, in increasing order; a repeated search finds nothing.
  // Only matches longer than `longer_than` are looked for (length 0 when there is none), which
  // lets the lazy parse's second look pass over candidates quickly; max_chain, when not 0, is
  // this search's limit of chain entries instead of the finder's.
  Match find_longest(size_t pos, size_t limit, unsigned longer_than = 0, unsigned max_chain = 0);

 private:
  void insert_up_to(size_t pos);  // inserts [inserted_, pos) of the positions that go in

  const uint8_t* data_;
  size_t size_;
  unsigned max_chain_;
  unsigned nice_length_;
  unsigned good_length_;
  size_t inserted_ = 0;  // positions below it are in the tables
  size_t searched_ = 0;  // positions below it are searched or passed over
  // Positions plus a bias of one chain size (see the source), 0 for none.
  std::vector<uint32_t> head4_;  // per 4-byte hash: the newest position
  std::vector<uint32_t> head3_;  // per 3-byte hash: the newest position
  std::vector<uint32_t> prev_;   // per position modulo the chain size: the previous one
  // Per position modulo its size: the newest 3-byte candidate.
  std::vector<uint32_t> near3_;
};

}  // namespace roriza
