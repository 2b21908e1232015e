// The extended record: facts of this system's own that an archive carries in one extended
// header of a header block, where every reader of the format passes over them unread. A tag,
// a version, fields of an id and a length each, then a CRC-32 of its own; a record that fails
// any check (tag, version, CRC, a field cut short or of the wrong size) is ignored as if absent.
// The layout is described for other writers in docs/extended-record.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roriza {

inline constexpr uint8_t RECORD_TAG[] = {'R', 'O', 'R', 'I', 'Z', 'A'};
inline constexpr size_t RECORD_TAG_SIZE = sizeof RECORD_TAG;
inline constexpr uint8_t RECORD_VERSION = 1;
inline constexpr size_t RECORD_CRC_SIZE = 4;
// The tag, the version and the CRC: a record without fields.
inline constexpr size_t RECORD_MIN_SIZE = RECORD_TAG_SIZE + 1 + RECORD_CRC_SIZE;
// A field: its id (1 byte), the length of its data (16 bits), the data.
inline constexpr size_t RECORD_FIELD_HEAD = 3;

// Field ids. A field of an id the reader does not know is passed over.
inline constexpr uint8_t RECORD_PERMISSIONS = 0x01;  // 16 bits: rwx of user, group, others
inline constexpr uint8_t RECORD_SETUP = 0x02;        // words, each ended by a NUL
inline constexpr uint8_t RECORD_RUN_FLAGS = 0x03;    // 8 bits, below
inline constexpr uint8_t RUN_IN_TEMPORARY_FOLDER = 0x01;
// The bits of the permission field that mean something; the others are ignored.
inline constexpr uint16_t RECORD_PERMISSION_BITS = 0777;

struct ExtendedRecord {
  bool has_permissions = false;
  uint16_t permissions = 0;                // RECORD_PERMISSION_BITS at most
  std::vector<std::string> setup_command;  // an argument vector; empty: none
  bool temporary_folder = false;
};

// True when the `size` bytes at `bytes` are a record that passes every check; `record` is set
// from it then, and left as it was otherwise.
bool read_extended_record(const uint8_t* bytes, size_t size, ExtendedRecord& record);

}  // namespace roriza
