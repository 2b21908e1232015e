// Huffman lengths by the two-queue method over symbols sorted by frequency. When the tree is
// deeper than allowed, the frequencies are flattened (halved, kept above 0) and the tree is
// rebuilt; equal frequencies give a balanced tree, so this always ends.
#include "pack/encode_huffman.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace roriza {

namespace {

// Depth of every leaf of the Huffman tree over the used symbols (sorted ascending by weight).
unsigned huffman_depths(const std::vector<uint64_t>& weights, std::vector<uint8_t>& depth) {
  size_t m = weights.size();
  // Nodes 0..m-1 are leaves, m..2m-2 internal ones, created in increasing weight order.
  std::vector<uint64_t> weight(2 * m - 1);
  std::vector<uint32_t> parent(2 * m - 1);
  std::copy(weights.begin(), weights.end(), weight.begin());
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
  std::vector<uint8_t> node_depth(2 * m - 1);
  node_depth[2 * m - 2] = 0;
  unsigned deepest = 0;
  for (size_t i = 2 * m - 1; i-- > 0;) {
    if (i != 2 * m - 2) node_depth[i] = static_cast<uint8_t>(node_depth[parent[i]] + 1);
    if (i < m) deepest = std::max<unsigned>(deepest, node_depth[i]);
  }
  depth.assign(node_depth.begin(), node_depth.begin() + static_cast<ptrdiff_t>(m));
  return deepest;
}

}  // namespace

unsigned build_code_lengths(const uint32_t* freq, unsigned n, unsigned max_length,
                            uint8_t* lengths) {
  std::memset(lengths, 0, n);
  std::vector<uint32_t> used;
  for (unsigned s = 0; s < n; ++s)
    if (freq[s] != 0) used.push_back(s);
  if (used.size() < 2) return static_cast<unsigned>(used.size());

  std::vector<uint64_t> f(n);
  for (unsigned s : used) f[s] = freq[s];
  std::vector<uint64_t> weights(used.size());
  std::vector<uint8_t> depth;
  for (;;) {
    std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return f[a] < f[b]; });
    for (size_t i = 0; i < used.size(); ++i) weights[i] = f[used[i]];
    if (huffman_depths(weights, depth) <= max_length) break;
    for (unsigned s : used) f[s] = (f[s] >> 1) | 1;
  }
  for (size_t i = 0; i < used.size(); ++i) lengths[used[i]] = depth[i];
  return static_cast<unsigned>(used.size());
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
