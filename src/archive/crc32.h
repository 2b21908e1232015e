// The CRC-32 engine that guards headers, entries and the envelope: the reflected CRC-32 of
// ISO-HDLC (constant 0xEDB88320). The engine never starts or complements a register; every user
// sets its register to all ones first and reads the result in its own way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roriza {

inline constexpr uint32_t CRC_START = 0xFFFFFFFFu;

// Entry i is i run through eight reflected shift-and-xor steps. Filled by build_crc_table.
extern uint32_t crc_lookup[256];

// Fills crc_lookup and the wider tables the block update uses, and picks carry-less
// multiplication for the block update when the CPU has it. Call once before any update.
void build_crc_table();

// One table step: (v >> 8) ^ crc_lookup[(v ^ b) & 0xFF].
inline uint32_t crc_step(uint32_t v, uint8_t b) {
  return (v >> 8) ^ crc_lookup[(v ^ b) & 0xFF];
}

// Adds `count` bytes to the register; the result equals applying crc_step byte by byte.
void crc_update_block(uint32_t& crc_register, const uint8_t* data, size_t count);

}  // namespace roriza
