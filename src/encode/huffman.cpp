// Huffman lengths by the two-queue method over symbols sorted by frequency. When the tree is
// deeper than allowed, the lengths come from package-merge instead, which finds the cheapest
// code within the limit.
#include "encode/huffman.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace roriza {

namespace {

// Most codes have at most this many used symbols; their work arrays live on the stack.
constexpr size_t SMALL_CODE = 512;

// Depth of every leaf of the Huffman tree over the m used symbols (weights sorted ascending),
// into depth[0..m-1]; weight and parent hold 2m - 1 entries. Returns the deepest leaf's depth.
unsigned huffman_depths(size_t m, uint64_t* weight, uint32_t* parent, uint8_t* depth) {
  // Nodes 0..m-1 are leaves, m..2m-2 internal ones, created in increasing weight order.
  size_t leaf = 0;
  size_t inner = m;
  auto pick = [&](size_t made) {
    if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (size_t made = m; made < 2 * m - 1; ++made) {
    size_t a = pick(made);
    size_t b = pick(made);
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<uint32_t>(made);
  }
  // Depths from the root down, reusing the weights' room: every node's parent comes after it.
  uint64_t* node_depth = weight;
  node_depth[2 * m - 2] = 0;
  unsigned deepest = 0;
  for (size_t i = 2 * m - 1; i-- > 0;) {
    if (i != 2 * m - 2) node_depth[i] = node_depth[parent[i]] + 1;
    if (i < m) {
      depth[i] = static_cast<uint8_t>(node_depth[i]);
      deepest = std::max<unsigned>(deepest, static_cast<unsigned>(node_depth[i]));
    }
  }
  return deepest;
}

// Sorts key[0..m-1], each a frequency above RANK_BITS bits holding a distinct rank below, in
// ascending order. Short lists by insertion; long ones by a stable byte-wise radix sort of the
// frequencies, which keeps equal ones in rank order, as the ranks ascend from the start.
constexpr unsigned RANK_BITS = 32;
void sort_keys(uint64_t* key, size_t m, uint64_t* spare) {
  if (m <= 32) {
    for (size_t i = 1; i < m; ++i) {
      const uint64_t k = key[i];
      size_t j = i;
      for (; j > 0 && key[j - 1] > k; --j) key[j] = key[j - 1];
      key[j] = k;
    }
    return;
  }
  uint64_t highest = 0;
  for (size_t i = 0; i < m; ++i) highest |= key[i];
  uint64_t* from = key;
  uint64_t* to = spare;
  for (unsigned shift = RANK_BITS; shift < 64 && (highest >> shift) != 0; shift += 8) {
    size_t start[257] = {};
    for (size_t i = 0; i < m; ++i) ++start[((from[i] >> shift) & 0xFF) + 1];
    for (unsigned d = 1; d <= 256; ++d) start[d] += start[d - 1];
    for (size_t i = 0; i < m; ++i) to[start[(from[i] >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != key) std::memcpy(key, from, m * sizeof *key);
}

// The cheapest lengths of at most max_length bits for the m used symbols (weights ascending,
// 2 <= m <= 2^max_length), into depth[0..m-1], by package-merge. Level 0 holds the leaves; each
// level above holds the leaves merged with the packages (pairs) of the level below. The first
// 2m - 2 items of the top level are taken, and of each level below as many as the packages
// taken above it stand for; a leaf's length is the number of levels it is taken at.
void limited_depths(size_t m, const uint64_t* weight, unsigned max_length, uint8_t* depth) {
  const size_t width = 2 * m;  // room for m leaves and fewer than m packages
  std::vector<uint64_t> item(max_length * width);
  std::vector<uint8_t> is_package(max_length * width);
  std::vector<size_t> size(max_length);
  std::copy(weight, weight + m, item.begin());
  size[0] = m;
  for (unsigned level = 1; level < max_length; ++level) {
    const uint64_t* below = &item[(level - 1) * width];
    uint64_t* here = &item[level * width];
    uint8_t* package = &is_package[level * width];
    const size_t packages = size[level - 1] / 2;
    size_t leaf = 0;
    size_t pair = 0;
    size_t n = 0;
    while (leaf < m || pair < packages) {
      // On equal weights the leaf goes first.
      const bool take_leaf =
          pair == packages || (leaf < m && weight[leaf] <= below[2 * pair] + below[2 * pair + 1]);
      if (take_leaf) {
        here[n] = weight[leaf++];
        package[n++] = 0;
      } else {
        here[n] = below[2 * pair] + below[2 * pair + 1];
        ++pair;
        package[n++] = 1;
      }
    }
    size[level] = n;
  }
  std::fill(depth, depth + m, uint8_t{0});
  size_t take = 2 * m - 2;
  for (unsigned level = max_length; level-- > 0;) {
    const uint8_t* package = &is_package[level * width];
    size_t leaves = 0;
    size_t packages = 0;
    for (size_t k = 0; k < take; ++k) ++(package[k] ? packages : leaves);
    // The leaves of a level lie in ascending order, so the lightest ones are taken.
    for (size_t i = 0; i < leaves; ++i) ++depth[i];
    take = 2 * packages;
  }
}

}  // namespace

unsigned build_code_lengths(const uint32_t* freq, unsigned n, unsigned max_length,
                            uint8_t* lengths) {
  std::memset(lengths, 0, n);
  uint32_t small_used[SMALL_CODE];
  std::vector<uint32_t> large_used;
  uint32_t* used = small_used;
  if (n > SMALL_CODE) {
    large_used.resize(n);
    used = large_used.data();
  }
  size_t m = 0;
  for (unsigned s = 0; s < n; ++s)
    if (freq[s] != 0) used[m++] = s;
  if (m < 2) return static_cast<unsigned>(m);

  // Work arrays: sort keys and the sort's spare room, tree weights and parents, leaf depths.
  uint64_t small_key[SMALL_CODE];
  uint64_t small_spare[SMALL_CODE];
  uint64_t small_weight[2 * SMALL_CODE];
  uint32_t small_parent[2 * SMALL_CODE];
  uint8_t small_depth[SMALL_CODE];
  uint32_t small_order[SMALL_CODE];
  std::vector<uint64_t> large_key, large_spare, large_weight;
  std::vector<uint32_t> large_parent, large_order;
  std::vector<uint8_t> large_depth;
  uint64_t* key = small_key;
  uint64_t* spare = small_spare;
  uint64_t* weight = small_weight;
  uint32_t* parent = small_parent;
  uint8_t* depth = small_depth;
  uint32_t* order = small_order;
  if (m > SMALL_CODE) {
    large_key.resize(m);
    large_spare.resize(m);
    large_weight.resize(2 * m);
    large_parent.resize(2 * m);
    large_depth.resize(m);
    large_order.resize(m);
    key = large_key.data();
    spare = large_spare.data();
    weight = large_weight.data();
    parent = large_parent.data();
    depth = large_depth.data();
    order = large_order.data();
  }
  // Ascending by frequency; equal ones keep their symbol order, the key carrying the rank in
  // its low bits.
  for (size_t i = 0; i < m; ++i) key[i] = (uint64_t{freq[used[i]]} << RANK_BITS) | i;
  sort_keys(key, m, spare);
  for (size_t i = 0; i < m; ++i) order[i] = used[key[i] & 0xFFFFFFFFu];
  for (size_t i = 0; i < m; ++i) used[i] = order[i];
  for (size_t i = 0; i < m; ++i) weight[i] = key[i] >> RANK_BITS;
  if (huffman_depths(m, weight, parent, depth) > max_length) {
    // The tree's work overwrote the weights.
    for (size_t i = 0; i < m; ++i) weight[i] = key[i] >> RANK_BITS;
    limited_depths(m, weight, max_length, depth);
  }
  for (size_t i = 0; i < m; ++i) lengths[used[i]] = depth[i];
  return static_cast<unsigned>(m);
}

void assign_canonical_codes(const uint8_t* lengths, unsigned n, uint16_t* codes) {
  unsigned number[17] = {};
  for (unsigned s = 0; s < n; ++s) ++number[lengths[s]];
  number[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    code = (code + number[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned s = 0; s < n; ++s)
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
}

}  // namespace roriza
