// ArchiveHeader: the decoded fields of the current header block, main or local. One instance
// serves the run; every header read overwrites it. `compressed_size` doubles as the count of the
// entry's data bytes not yet consumed, counted down by the data readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"

namespace roriza {

struct ArchiveHeader {
  uint16_t basic_header_size = 0;
  uint8_t fixed_part_size = 0;
  uint8_t maker_version = 0;
  uint8_t needed_version = 0;
  uint8_t host_system = 0;
  uint8_t header_flags = 0;
  uint16_t pack_method = 0;
  uint16_t entry_type = 0;
  uint8_t garble_modifier = 0;
  uint32_t date_time = 0;
  int32_t compressed_size = 0;
  int32_t original_size = 0;
  uint32_t entry_crc = 0;
  uint16_t name_part_offset = 0;
  uint16_t file_attributes = 0;
  char entry_name[NAME_CAPACITY] = {};
  char entry_comment[COMMENT_CAPACITY] = {};
  bool garbled = false;
  // Where the name without its path begins in entry_name; at the NUL when the stored offset
  // lies at or beyond the end of the name.
  uint16_t name_part_start = 0;
  // From the header's extended record, when it has one: the permission bits rwx of user, group
  // and others.
  bool has_permissions = false;
  uint16_t permission_bits = 0;

  const char* name_part() const { return entry_name + name_part_start; }
};

// Written only by the main-header read, never cleared.
struct ArchiveMarks {
  bool archive_secured = false;
  uint32_t envelope_position = 0;
  // From the main header's extended record: the setup command (an argument vector; empty when
  // there is none) and whether the run extracts into a private temporary folder.
  std::vector<std::string> setup_command;
  bool temporary_folder = false;
};

}  // namespace roriza
