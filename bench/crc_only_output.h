// The output of a decode that writes nothing: the bytes only go through the CRC-32 register,
// as when the self-extractor tests an entry.
#pragma once

#include "archive/crc32.h"
#include "decode/entry_output.h"

namespace roriza {

class CrcOnlyOutput : public EntryOutput {
 public:
  bool write_output_block(const uint8_t* data, size_t length) override {
    crc_update_block(crc, data, length);
    return true;
  }
  void show_progress(int32_t) override {}
  uint32_t crc = CRC_START;
};

}  // namespace roriza
