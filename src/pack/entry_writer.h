// Writing one entry into the archive as its input is read: the local header goes out first with
// what is known, the data follows segment by segment (compressed while read, or stored), and the
// header's method, sizes and CRC-32 are patched in once the end is reached. Memory stays at a
// ring of segments whatever the size of the input; an input is never half-written: any failure
// leaves the entry unfinished and the caller drops the whole output. Files of one segment or
// less that follow each other are read ahead and compressed at once, and the next file's first
// segments are queued while an entry's last ones compress; all is written in input order.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "decode/unscramble.h"
#include "encode/segment_runner.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"
#include "pack/garble_modifier.h"
#include "pack/input_files.h"
#include "pack/input_opener.h"
#include "pack/pack_progress.h"

namespace roriza {

inline constexpr uint64_t ENTRY_SIZE_LIMIT = uint64_t{1} << 31;  // sizes are signed 32-bit

// One input as it goes into the archive.
struct EntryInput {
  std::string host_path;    // where it is read from
  std::string stored_name;  // its name in the archive, '/' between folders
  bool directory = false;
  bool text = false;  // stored as a text entry
  std::string comment;
  // Where the walk found it: read there, and only while it is still that file. Without a walk
  // behind it, `host_path` is opened as it is.
  InputSource source = {};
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
  // The entry was not written: what lies in the input's place is not what the walk saw there
  // (`warning` says so, naming it). The run goes on, and ends with exit code 1.
  bool left_out = false;
};

// The header fields known before the input is opened (name, its part offset, type, comment),
// checked against what the self-extractor can read; false with `error` when they do not fit.
bool plan_entry_header(const EntryInput& input, HeaderFields& fields, std::string& error);

class EntryWriter {
 public:
  EntryWriter(ArchiveOutput& out, const EntrySettings& settings, SegmentRunner& runner,
              PackProgress& progress);
  // Takes back the segments still compressing for entries read ahead and never written.
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;
  // Writes the entry; false with `error` (naming the input) when it cannot be written whole.
  bool write(const EntryInput& input, EntryResult& result, std::string& error);
  // Writes entries[index], the same bytes as write(entries[index]). With more than one thread
  // the small files that follow it are read ahead and their compression started, and once it
  // is read to its end the next larger file is opened and its first segments queued, so the
  // calls go through the same list in order of index; what a file read ahead fails with, or
  // how it changed before its turn, is reported on its own call.
  bool write(const std::vector<EntryInput>& entries, size_t index, EntryResult& result,
             std::string& error);

 private:
  // A file of at most one segment read whole ahead of its turn, its segment compressing.
  struct ReadAhead {
    size_t index = 0;
    bool later = false;    // not read ahead (a folder): written by write() on its turn
    std::string error;     // what reading it failed with, reported on its turn
    bool changed = false;  // it failed as not the file the walk saw: left out on its turn
    struct stat info {};
    std::vector<uint8_t> data;
    size_t size = 0;
    bool queued = false;  // its segment is on the runner
    uint32_t crc = 0;
  };
  // A file read segment by segment into the ring. The file after the one being written is
  // opened, and its first segments queued, as soon as the one before it is read to its end, so
  // that the threads do not wait while the last segments of an entry compress.
  struct Stream {
    Stream() = default;
    ~Stream();  // closes the file
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    int fd = -1;
    size_t index = 0;  // in the list read ahead from
    const std::string* path = nullptr;
    struct stat info {};
    uint32_t reg = CRC_START;  // the CRC-32 register of the data read
    uint64_t read_total = 0;
    size_t history = 0;   // bytes of the data before its next segment
    size_t data_end = 0;  // where the data of its slot queued last ends
    bool more = true;     // not yet read to its end
    size_t queued = 0;    // its segments in the ring, behind those of the file before it
    std::string error;    // what reading it ahead of its turn failed with, reported on its turn
  };

  // The entry itself (entry_writer.cpp).
  bool write_now(const EntryInput& input, EntryResult& result, std::string& error);
  bool write_file(const EntryInput& input, HeaderFields& fields, EntryResult& result,
                  std::string& error);
  // The entry of an open file: its header, its data compressed or stored, the header patched.
  bool write_stream(Stream& stream, HeaderFields& fields, EntryResult& result, std::string& error);
  // Opens an input file for reading and checks it is one: a regular file, not the output, under
  // the size limit. The descriptor is blocking once checked; -1 with `error` otherwise, and
  // `changed` when it is not the file the walk saw.
  int open_input(const EntryInput& input, struct stat& info, std::string& error, bool& changed);
  // The entry of an input that changed since the walk: nothing written, `result` says why.
  static bool leave_out(const std::string& why, EntryResult& result);
  // The header of a file entry from what fstat gave, written and held until finish_file().
  bool begin_file(const struct stat& info, HeaderFields& fields, EntryResult& result,
                  uint64_t& header_at, std::string& error);
  bool finish_file(uint64_t header_at, uint64_t data_at, uint32_t crc, HeaderFields& fields,
                   EntryResult& result, std::string& error);
  bool copy_stored(const Stream& stream, HeaderFields& fields, uint32_t& crc, std::string& error);
  // Reads up to `size` bytes, at most up to the size fstat gave, into the CRC-32 register.
  bool read_piece(const std::string& path, int fd, uint8_t* into, size_t size, uint64_t expected,
                  uint64_t& read_total, uint32_t& crc_register, size_t& filled, std::string& error);
  bool put(uint8_t* data, size_t size, std::string& error);
  // Starts garbling the entry's data from its first byte, when the entry is garbled.
  void start_garbling(const HeaderFields& fields);

  // The read-ahead of small files (entry_read_ahead.cpp).
  // Reads the files that follow ahead, each of one segment or less, while the data waiting fits
  // in the segments the streamed path keeps; the first larger one is opened as a stream.
  void read_ahead(const std::vector<EntryInput>& entries);
  // How reading a file ahead went: read (or failed, the failure kept in `ahead`), to be streamed
  // since it holds more than one segment (left open in `streamed_fd`), or to be read later since
  // it is larger than `room`.
  enum class Ahead { read, streamed, no_room };
  Ahead read_whole(const EntryInput& input, uint64_t room, ReadAhead& ahead, int& streamed_fd);
  bool write_read_ahead(ReadAhead& ahead, HeaderFields& fields, EntryResult& result,
                        std::string& error);
  // Takes every segment still queued, in queue order, and forgets what was read ahead.
  void drop_read_ahead();

  // The ring of segments (entry_segment_ring.cpp).
  // The data compressed; false on a read or write failure. `shrunk` is false when compression
  // gave up because its output was not smaller than the entry.
  bool copy_compressed(Stream& stream, HeaderFields& fields, bool& shrunk, uint32_t& crc,
                       std::string& error);
  // Reads segments into the free slots of the ring and queues them: those of `stream` up to its
  // end, then those of the file streamed after it. False when reading `stream` failed.
  bool fill_ring(Stream& stream, std::string& error);
  // The bits of the segment in the oldest slot of the ring, which `stream` queued; `size` is
  // the data it covers.
  CompressedBits take_oldest(Stream& stream, size_t& size);

  ArchiveOutput& out_;
  const EntrySettings& settings_;
  SegmentRunner& runner_;
  PackProgress& progress_;
  ModifierSource modifiers_;
  InputOpener opener_;                       // the walk's files, opened where it found them
  std::vector<uint8_t> buffer_;              // the stored copy's reads
  std::vector<std::vector<uint8_t>> slots_;  // the ring: each the history, then one segment
  std::vector<size_t> sizes_;
  size_t ring_oldest_ = 0;  // the slot queued longest ago
  size_t ring_queued_ = 0;  // slots queued and not yet taken, from ring_oldest_ on
  // What the compression of the entry read and wrote, taken back when it is stored instead.
  uint64_t attempt_read_ = 0;
  uint64_t attempt_written_ = 0;
  // Garbling of the entry being written: the XOR with the key stream undoes itself, so the
  // self-extractor's unscrambler garbles as well.
  bool garbling_ = false;
  Unscrambler scrambler_;
  // The files read ahead, in input order, and the list they come from.
  std::deque<ReadAhead> ahead_;
  const std::vector<EntryInput>* ahead_of_ = nullptr;
  uint64_t ahead_bytes_ = 0;    // the data of the files read ahead
  size_t next_ahead_ = 0;       // the index to read ahead next
  bool ahead_stopped_ = false;  // next_ahead_ is streamed on its turn: nothing read past it
  // The file being written when it came from the list, then the one opened after it.
  std::deque<Stream> streams_;
};

}  // namespace roriza
