// Password unscrambling of garbled entries: every data byte is XORed with the key byte
// (garble_modifier + password[cursor]) mod 256, and the cursor walks the password cyclically.
// The key stream restarts at the password's first character for every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace roriza {

struct Unscrambler {
  const std::string* password = nullptr;  // at least one character when garbled data is read
  uint8_t garble_modifier = 0;
  size_t password_cursor = 0;

  void start(const std::string& key, uint8_t modifier) {
    password = &key;
    garble_modifier = modifier;
    password_cursor = 0;
  }
  uint8_t unscramble_byte(uint8_t b) {
    if (password == nullptr || password->empty()) return b;
    uint8_t k =
        static_cast<uint8_t>(garble_modifier + static_cast<uint8_t>((*password)[password_cursor]));
    if (++password_cursor == password->size()) password_cursor = 0;
    return static_cast<uint8_t>(b ^ k);
  }
  void unscramble_block(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) data[i] = unscramble_byte(data[i]);
  }
};

}  // namespace roriza
