// Fuzz target of the extended record's reader: any bytes at all as the data of an extended
// header. Read alone, a record that is taken has permission bits within rwx and words without a
// NUL; read as the extended header of a local header and of a main header, the header read
// succeeds whatever the bytes hold and ends exactly behind the block, at the entry's data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/crc32.h"
#include "archive/extended_record.h"
#include "archive/header_reader.h"

namespace {

// A local header named "A" with `data` as its one extended header, then one data byte.
std::vector<uint8_t> block_around(const uint8_t* data, size_t size) {
  using namespace roriza;
  std::vector<uint8_t> basic(STANDARD_FIXED_SIZE, 0);
  basic[field::FIXED_PART_SIZE] = STANDARD_FIXED_SIZE;
  put_le32(&basic[field::COMPRESSED_SIZE], 1);
  basic.insert(basic.end(), {'A', 0, 0});
  std::vector<uint8_t> out = {0x60, 0xEA, 0, 0};
  put_le16(&out[2], static_cast<uint16_t>(basic.size()));
  out.insert(out.end(), basic.begin(), basic.end());
  uint32_t reg = CRC_START;
  crc_update_block(reg, basic.data(), basic.size());
  uint8_t word[4];
  put_le32(word, ~reg);
  out.insert(out.end(), word, word + 4);
  put_le16(word, static_cast<uint16_t>(size));
  out.insert(out.end(), word, word + 2);
  out.insert(out.end(), data, data + size);
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0x5A});  // its CRC, the closing 0, the data
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roriza;
  static const bool ready = (build_crc_table(), true);
  (void)ready;
  ExtendedRecord record;
  if (read_extended_record(data, size, record)) {
    if ((record.permissions & ~RECORD_PERMISSION_BITS) != 0) __builtin_trap();
    if (!record.has_permissions && record.permissions != 0) __builtin_trap();
    for (const std::string& word : record.setup_command)
      if (word.find('\0') != std::string::npos) __builtin_trap();
  }
  if (size > 0xFFFF || size == 0) return 0;
  std::vector<uint8_t> file = block_around(data, size);
  for (bool main_header : {false, true}) {
    static ArchiveStream stream;
    static HeaderBuffer buffer;
    static ArchiveHeader header;
    ArchiveMarks marks;
    stream.open_memory(file.data(), file.size());
    if (load_header(stream, buffer, header, main_header, marks) != ReadStatus::ok) __builtin_trap();
    if (stream.tell() != file.size() - 1 || std::strcmp(header.entry_name, "A") != 0)
      __builtin_trap();
    if (main_header && header.has_permissions) __builtin_trap();
    if (!main_header && !marks.setup_command.empty()) __builtin_trap();
  }
  return 0;
}
