// The ZEP archive layout, defined once for the reader and the writer.
// Every number in an archive is little-endian; a header block is the mark, the size of the
// basic header, the basic header, its CRC-32, then extended headers ended by a size of 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roriza {

inline constexpr uint16_t HEADER_MARK = 0xEA60;  // stored as the bytes 0x60 0xEA
inline constexpr uint8_t HEADER_MARK_FIRST = 0x60;
inline constexpr uint8_t HEADER_MARK_SECOND = 0xEA;
inline constexpr size_t HEADER_LIMIT = 2600;  // largest basic header, and its buffer
inline constexpr uint32_t SCAN_END = 30000;   // the archive search stops before this position

// Offsets within the basic header. The fixed part is always read at these places; the entry
// name begins at `fixed_part_size` and the comment right behind the name's NUL.
inline constexpr size_t FIXED_PART_BYTES = 28;      // bytes the reader decodes
inline constexpr uint8_t STANDARD_FIXED_SIZE = 30;  // what the writer declares (2 bytes host data)
namespace field {
inline constexpr size_t FIXED_PART_SIZE = 0;
inline constexpr size_t MAKER_VERSION = 1;
inline constexpr size_t NEEDED_VERSION = 2;
inline constexpr size_t HOST_SYSTEM = 3;
inline constexpr size_t HEADER_FLAGS = 4;
inline constexpr size_t PACK_METHOD = 5;
inline constexpr size_t ENTRY_TYPE = 6;
inline constexpr size_t GARBLE_MODIFIER = 7;
inline constexpr size_t DATE_TIME = 8;
inline constexpr size_t COMPRESSED_SIZE = 12;
inline constexpr size_t ORIGINAL_SIZE = 16;
inline constexpr size_t ENTRY_CRC = 20;  // the envelope position in a secured main header
inline constexpr size_t NAME_PART_OFFSET = 24;
inline constexpr size_t FILE_ATTRIBUTES = 26;
}  // namespace field

// Header flag bits.
inline constexpr uint8_t FLAG_GARBLED = 0x01;
inline constexpr uint8_t FLAG_SLASH_SEPARATOR = 0x10;
inline constexpr uint8_t FLAG_SECURED = 0x40;

// Host systems, as the verbose listing names them.
inline constexpr uint8_t HOST_MSDOS = 0;
inline constexpr uint8_t HOST_UNIX = 2;
inline constexpr const char* HOST_SYSTEM_NAMES[] = {"MS-DOS", "PRIMOS", "UNIX", "AMIGA", "MAC-OS"};
inline constexpr size_t HOST_SYSTEM_COUNT = 5;

// Entry types.
inline constexpr uint16_t TYPE_BINARY = 0;
inline constexpr uint16_t TYPE_TEXT = 1;
inline constexpr uint16_t TYPE_MAIN_HEADER = 2;
inline constexpr uint16_t TYPE_DIRECTORY = 3;

// DOS attribute bits.
inline constexpr uint16_t ATTR_READ_ONLY = 0x01;
inline constexpr uint16_t ATTR_HIDDEN = 0x02;
inline constexpr uint16_t ATTR_SYSTEM = 0x04;
inline constexpr uint16_t ATTR_DIRECTORY = 0x10;
inline constexpr uint16_t ATTR_ARCHIVE = 0x20;

// Text capacities of the decoded header.
inline constexpr size_t NAME_CAPACITY = 512;      // at most 511 characters
inline constexpr size_t COMMENT_CAPACITY = 2048;  // at most 2047 characters

// The compressed format: a window of 26624 bytes, matches of 3 to 256 bytes.
inline constexpr size_t WORK_BUFFER_SIZE = 26624;
inline constexpr unsigned MIN_MATCH_LENGTH = 3;
inline constexpr unsigned MAX_MATCH_LENGTH = 256;
inline constexpr unsigned LITLEN_SYMBOLS = 510;
inline constexpr unsigned PRECODE_SYMBOLS = 19;
inline constexpr unsigned POSITION_SYMBOLS = 17;
inline constexpr unsigned PRECODE_GAP_INDEX = 3;
inline constexpr unsigned MAX_CODE_BITS = 16;
inline constexpr unsigned MAX_BLOCK_SYMBOLS = 65536;

// Little-endian helpers shared by reader and writer.
inline uint16_t get_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace roriza
