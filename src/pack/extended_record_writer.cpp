#include "pack/extended_record_writer.h"

#include "archive/format.h"
#include "pack/archive_writer.h"

namespace roriza {

namespace {

void append_field(std::vector<uint8_t>& out, uint8_t id, const std::vector<uint8_t>& data) {
  out.push_back(id);
  out.push_back(static_cast<uint8_t>(data.size()));
  out.push_back(static_cast<uint8_t>(data.size() >> 8));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> extended_record_bytes(const ExtendedRecord& record) {
  std::vector<uint8_t> out(RECORD_TAG, RECORD_TAG + RECORD_TAG_SIZE);
  out.push_back(RECORD_VERSION);
  if (record.has_permissions) {
    uint16_t bits = record.permissions & RECORD_PERMISSION_BITS;
    append_field(out, RECORD_PERMISSIONS,
                 {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)});
  }
  if (!record.setup_command.empty()) {
    std::vector<uint8_t> words;
    for (const std::string& word : record.setup_command) {
      words.insert(words.end(), word.begin(), word.end());
      words.push_back(0);
    }
    append_field(out, RECORD_SETUP, words);
  }
  if (record.temporary_folder) append_field(out, RECORD_RUN_FLAGS, {RUN_IN_TEMPORARY_FOLDER});
  uint8_t crc[RECORD_CRC_SIZE];
  put_le32(crc, crc32_of(out.data(), out.size()));
  out.insert(out.end(), crc, crc + RECORD_CRC_SIZE);
  return out;
}

std::vector<uint8_t> permission_record(mode_t mode) {
  ExtendedRecord record;
  record.has_permissions = true;
  record.permissions = static_cast<uint16_t>(mode & RECORD_PERMISSION_BITS);
  return extended_record_bytes(record);
}

}  // namespace roriza
