/*
 * Validates a record from the outside in: size, tag and version, then the CRC, then each field's
 * bounds and length. Fields collect in a local record that reaches the caller only when the walk
 * ends cleanly.
 */
#include "archive/extended_record.h"

#include <cstring>

#include "archive/crc32.h"
#include "archive/format.h"

namespace roriza {

bool read_extended_record(const uint8_t* bytes, size_t size, ExtendedRecord& record) {
  if (size < RECORD_MIN_SIZE || std::memcmp(bytes, RECORD_TAG, RECORD_TAG_SIZE) != 0 ||
      bytes[RECORD_TAG_SIZE] != RECORD_VERSION)
    return false;
  // The size check above keeps this from wrapping. At the minimum of 11 bytes it gives 7, where
  // the fields would start, so the loop never runs and an empty record is accepted.
  const size_t fields_end = size - RECORD_CRC_SIZE;
  uint32_t reg = CRC_START;
  crc_update_block(reg, bytes, fields_end);
  if (~reg != get_le32(bytes + fields_end)) return false;

  ExtendedRecord found;
  size_t at = RECORD_TAG_SIZE + 1;
  while (at < fields_end) {
    if (fields_end - at < RECORD_FIELD_HEAD) return false;
    const uint8_t id = bytes[at];
    const size_t length = get_le16(bytes + at + 1);
    at += RECORD_FIELD_HEAD;
    // Compared as a remainder; at never passes fields_end, so the subtraction cannot wrap.
    if (fields_end - at < length) return false;
    const uint8_t* data = bytes + at;
    at += length;
    switch (id) {
      case RECORD_PERMISSIONS:
        if (length != 2) return false;
        found.has_permissions = true;
        found.permissions = get_le16(data) & RECORD_PERMISSION_BITS;
        break;
      case RECORD_SETUP: {
        // Every word ends with a NUL, so the data ends with one and holds one word at least.
        if (length == 0 || data[length - 1] != 0) return false;
        // A repeated field replaces the earlier words instead of adding to them.
        found.setup_command.clear();
        for (size_t start = 0; start < length;) {
          size_t end = start;
          while (data[end] != 0) ++end;
          found.setup_command.emplace_back(reinterpret_cast<const char*>(data + start),
                                           end - start);
          start = end + 1;
        }
        break;
      }
      case RECORD_RUN_FLAGS:
        if (length != 1) return false;
        found.temporary_folder = (data[0] & RUN_IN_TEMPORARY_FOLDER) != 0;
        break;
      default:
        break;  // a field of a later writer of this version
    }
  }
  record = std::move(found);
  return true;
}

}  // namespace roriza
