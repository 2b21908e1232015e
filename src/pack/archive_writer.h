// The archive writer: lays out header blocks (mark, basic header size, basic header, CRC-32,
// extended headers, end marker) from the same format definitions the reader decodes, so that
// every field can be set, including ones a well-behaved packer never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"

namespace roriza {

// The fields of one basic header, main or local.
struct HeaderFields {
  uint8_t fixed_part_size = STANDARD_FIXED_SIZE;
  uint8_t maker_version = 11;
  uint8_t needed_version = 1;
  uint8_t host_system = HOST_MSDOS;
  uint8_t header_flags = FLAG_SLASH_SEPARATOR;
  uint8_t pack_method = 0;
  uint8_t entry_type = TYPE_BINARY;
  uint8_t garble_modifier = 0;
  uint32_t date_time = 0;
  uint32_t compressed_size = 0;
  uint32_t original_size = 0;
  uint32_t entry_crc = 0;
  uint16_t name_part_offset = 0;
  uint16_t file_attributes = 0;
  std::string name;     // written as is, then a NUL
  std::string comment;  // written as is, then a NUL
  // The extended headers written behind the basic header, each the bytes of its data.
  std::vector<std::vector<uint8_t>> extended_headers;
};

// A local header with its entry data. `fields.compressed_size` is set from `data` when written.
struct ArchiveEntry {
  HeaderFields fields;
  std::vector<uint8_t> data;
  std::vector<std::vector<uint8_t>> extended_headers;
};

// The basic header bytes of `fields`: the fixed part, zero bytes up to fixed_part_size, the name
// and the comment with their NULs.
std::vector<uint8_t> basic_header_bytes(const HeaderFields& fields);
// Appends a whole header block: mark, size, basic header, its CRC-32, extended headers with
// their CRCs, and the closing size of 0.
void append_header_block(std::vector<uint8_t>& out, const std::vector<uint8_t>& basic_header,
                         const std::vector<std::vector<uint8_t>>& extended_headers = {});
void append_end_marker(std::vector<uint8_t>& out);

// A whole archive: the main header, every entry's header and data, the end marker.
std::vector<uint8_t> write_archive(const HeaderFields& main_header,
                                   const std::vector<ArchiveEntry>& entries);

// The CRC-32 of a byte string (the complement of the register after the update).
uint32_t crc32_of(const uint8_t* data, size_t size);
// A stored entry (method 0) of `data`, with its sizes and CRC filled in.
ArchiveEntry stored_entry(const std::string& name, const std::vector<uint8_t>& data,
                          uint32_t date_time = 0);

}  // namespace roriza
