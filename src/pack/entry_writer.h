// Writing one entry into the archive as its input is read: the local header goes out first with
// what is known, the data follows segment by segment (compressed while read, or stored), and the
// header's method, sizes and CRC-32 are patched in once the end is reached. Memory stays at one
// batch of segments whatever the size of the input; an input is never half-written: any failure
// leaves the entry unfinished and the caller drops the whole output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/unscramble.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"
#include "pack/garble_modifier.h"
#include "pack/pack_progress.h"
#include "pack/segment_runner.h"

namespace roriza {

inline constexpr uint64_t ENTRY_SIZE_LIMIT = uint64_t{1} << 31;  // sizes are signed 32-bit

// One input as it goes into the archive.
struct EntryInput {
  std::string host_path;    // where it is read from
  std::string stored_name;  // its name in the archive, '/' between folders
  bool directory = false;
  bool text = false;  // stored as a text entry
  std::string comment;
};

struct EntrySettings {
  int method = 1;        // 0 stores; 1 to 3 compress, storing data that would not shrink
  std::string password;  // every file entry is garbled with it when not empty
  bool reproducible = false;
  // The output's own file when it exists already: it must not be read as an input.
  bool output_exists = false;
  dev_t output_device = 0;
  ino_t output_inode = 0;
};

struct EntryResult {
  uint64_t original_size = 0;
  uint64_t compressed_size = 0;
  uint8_t pack_method = 0;
  std::string warning;  // something the user should know, the entry was written all the same
};

// The header fields known before the input is opened (name, its part offset, type, comment),
// checked against what the self-extractor can read; false with `error` when they do not fit.
bool plan_entry_header(const EntryInput& input, HeaderFields& fields, std::string& error);

class EntryWriter {
 public:
  EntryWriter(ArchiveOutput& out, const EntrySettings& settings, SegmentRunner& runner,
              PackProgress& progress);
  // Writes the entry; false with `error` (naming the input) when it cannot be written whole.
  bool write(const EntryInput& input, EntryResult& result, std::string& error);

 private:
  bool write_file(const EntryInput& input, HeaderFields& fields, EntryResult& result,
                  std::string& error);
  // The data compressed; false on a read or write failure. `shrunk` is false when compression
  // gave up because its output was not smaller than the data.
  bool copy_compressed(int fd, uint64_t expected, HeaderFields& fields, bool& shrunk, uint32_t& crc,
                       std::string& error);
  bool copy_stored(int fd, uint64_t expected, HeaderFields& fields, uint32_t& crc,
                   std::string& error);
  // Reads up to `size` bytes, at most up to the size fstat gave, into the CRC-32 register.
  bool read_piece(int fd, uint8_t* into, size_t size, uint64_t expected, uint64_t& read_total,
                  uint32_t& crc_register, size_t& filled, std::string& error);
  bool put(uint8_t* data, size_t size, std::string& error);

  ArchiveOutput& out_;
  const EntrySettings& settings_;
  SegmentRunner& runner_;
  PackProgress& progress_;
  ModifierSource modifiers_;
  std::vector<uint8_t> buffer_;              // the stored copy's reads
  std::vector<std::vector<uint8_t>> slots_;  // each the history, then one segment
  std::vector<size_t> sizes_;
  std::vector<CompressedBits> results_;
  const std::string* path_ = nullptr;  // the input being written, for messages
  // What the compression of the entry read and wrote, taken back when it is stored instead.
  uint64_t attempt_read_ = 0;
  uint64_t attempt_written_ = 0;
  // Garbling of the entry being written: the XOR with the key stream undoes itself, so the
  // self-extractor's unscrambler garbles as well.
  bool garbling_ = false;
  Unscrambler scrambler_;
};

}  // namespace roriza
