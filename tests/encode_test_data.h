// Inputs of the compressor and packer tests: random bytes over an alphabet, text-like bytes made
// of words from a small vocabulary, so that matches of every length and distance occur, and
// noise that does not shrink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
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

// Bytes of a linear congruential generator: no compression makes them smaller. The same size and
// seed always give the same bytes.
inline std::string noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& ch : bytes) {
    seed = seed * 1664525u + 1013904223u;
    ch = static_cast<char>(seed >> 24);
  }
  return bytes;
}

}  // namespace roriza::test
