// Inputs of the compressor tests: random bytes over an alphabet, and text-like bytes made of
// words from a small vocabulary, so that matches of every length and distance occur.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace roriza::test {

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % alphabet);
  return v;
}

inline std::vector<uint8_t> text_bytes(size_t n, uint32_t seed) {
  static const char* words[] = {"window ", "decoder ", "the ", "archive ", "entry, ",
                                "block\n", "symbol ",  "of ",  "match ",   "position. "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[rng() % 10];
    while (*w != 0 && v.size() < n) v.push_back(static_cast<uint8_t>(*w++));
  }
  return v;
}

}  // namespace roriza::test
