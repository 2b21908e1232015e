// The ways the CRC-32 block update can run: eight-table slicing everywhere, carry-less
// multiplication folding where the CPU has it, in 32-byte registers where it has those. All
// give exactly the byte-by-byte register; the engine picks one at start-up. Exposed so that
// each can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roriza {

// Table method, eight bytes per step. Needs build_crc_table.
void crc_update_slicing(uint32_t& crc_register, const uint8_t* data, size_t count);

// True when this CPU can run crc_update_folding.
bool crc_folding_supported();

// Folding with PCLMULQDQ, 64 bytes per step, the table method for short inputs and the last
// bytes. Call only when crc_folding_supported(); needs build_crc_table.
void crc_update_folding(uint32_t& crc_register, const uint8_t* data, size_t count);

// True when this CPU (and its system) can run crc_update_wide_folding: two lanes multiplied in
// one 32-byte instruction.
bool crc_wide_folding_supported();

// Folding of eight lanes, 128 bytes per step, in 32-byte registers, then as crc_update_folding.
// Call only when crc_wide_folding_supported(); needs build_crc_table.
void crc_update_wide_folding(uint32_t& crc_register, const uint8_t* data, size_t count);

}  // namespace roriza
