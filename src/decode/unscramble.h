// Password unscrambling of garbled entries: every data byte is XORed with the key byte
// (garble_modifier + password[cursor]) mod 256, and the cursor walks the password cyclically.
// The key stream restarts at the password's first character for every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace roriza {

struct Unscrambler {
  // The key stream laid out over a whole number of password turns (the cursor's cycle), at least
  // KEY_STRETCH bytes, and again behind that, so that a stretch of up to a cycle from any cursor
  // reads its keys in one run, eight at a time. A password too long for the table is walked a
  // byte at a time.
  static constexpr size_t KEY_STRETCH = 64;
  static constexpr size_t KEY_TABLE = 1024;

  const std::string* password = nullptr;  // at least one character when garbled data is read
  uint8_t garble_modifier = 0;
  size_t password_cursor = 0;  // within the cycle
  size_t cycle = 0;            // the table's cycle, 0 when the password does not fit it
  uint8_t keys[KEY_TABLE];

  void start(const std::string& key, uint8_t modifier) {
    password = &key;
    garble_modifier = modifier;
    password_cursor = 0;
    const size_t length = key.size();
    cycle = length == 0 ? 0 : (KEY_STRETCH + length - 1) / length * length;
    if (2 * cycle > KEY_TABLE) cycle = 0;
    for (size_t i = 0; i < 2 * cycle; ++i)
      keys[i] = static_cast<uint8_t>(modifier + static_cast<uint8_t>(key[i % length]));
  }
  uint8_t unscramble_byte(uint8_t b) {
    if (password == nullptr || password->empty()) return b;
    if (cycle != 0) {
      uint8_t k = keys[password_cursor];
      if (++password_cursor == cycle) password_cursor = 0;
      return static_cast<uint8_t>(b ^ k);
    }
    uint8_t k =
        static_cast<uint8_t>(garble_modifier + static_cast<uint8_t>((*password)[password_cursor]));
    if (++password_cursor == password->size()) password_cursor = 0;
    return static_cast<uint8_t>(b ^ k);
  }
  void unscramble_block(uint8_t* data, size_t n) {
    if (cycle == 0) {
      for (size_t i = 0; i < n; ++i) data[i] = unscramble_byte(data[i]);
      return;
    }
    while (n > 0) {
      const size_t take = n < cycle ? n : cycle;
      const uint8_t* k = keys + password_cursor;
      size_t i = 0;
      for (; i + 8 <= take; i += 8) {
        uint64_t word, key_word;
        std::memcpy(&word, data + i, 8);
        std::memcpy(&key_word, k + i, 8);
        word ^= key_word;
        std::memcpy(data + i, &word, 8);
      }
      for (; i < take; ++i) data[i] = static_cast<uint8_t>(data[i] ^ k[i]);
      data += take;
      n -= take;
      password_cursor += take;
      if (password_cursor >= cycle) password_cursor -= cycle;
    }
  }
};

}  // namespace roriza
