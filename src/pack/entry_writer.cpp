#include "pack/entry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/crc32.h"
#include "pack/entry_limits.h"
#include "platform/dos_time.h"

namespace roriza {

namespace {

// Closes a descriptor when the entry is done, however it ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads until `size` bytes are in or the file ends; the count read, or -1.
ssize_t read_fully(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The DOS date-time of a modification time, with a warning when it had to be clamped.
uint32_t entry_date_time(time_t mtime, std::string& warning) {
  struct tm local;
  if (localtime_r(&mtime, &local) == nullptr || local.tm_year + 1900 < 1980 ||
      local.tm_year + 1900 > 2107)
    warning = "modification time outside 1980 to 2107, stored as the nearest date-time";
  return dos_time_from_host(mtime);
}

uint16_t entry_attributes(mode_t mode, bool directory) {
  bool read_only = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return static_cast<uint16_t>((read_only ? ATTR_READ_ONLY : 0) |
                               (directory ? ATTR_DIRECTORY : ATTR_ARCHIVE));
}

std::vector<uint8_t> header_block(const HeaderFields& fields) {
  std::vector<uint8_t> block;
  append_header_block(block, basic_header_bytes(fields));
  return block;
}

// Compressed data is kept only when it is smaller than the data it covers.
bool compression_pays(uint64_t written, uint64_t covered) {
  return written < covered;
}

std::string changed_message(const std::string& path) {
  return path + ": changed size while it was read";
}

}  // namespace

bool plan_entry_header(const EntryInput& input, HeaderFields& fields, std::string& error) {
  fields = HeaderFields{};
  fields.name = input.stored_name;
  size_t slash = fields.name.find_last_of('/');
  fields.name_part_offset = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
  fields.entry_type = input.directory ? TYPE_DIRECTORY : input.text ? TYPE_TEXT : TYPE_BINARY;
  fields.comment = input.comment;
  if (!check_stored_name(fields.name, error) || !check_header_size(fields, error)) {
    error = input.host_path + ": " + error;
    return false;
  }
  return true;
}

EntryWriter::EntryWriter(ArchiveOutput& out, const EntrySettings& settings, SegmentRunner& runner,
                         PackProgress& progress)
    : out_(out),
      settings_(settings),
      runner_(runner),
      progress_(progress),
      modifiers_(settings.reproducible) {}

EntryWriter::~EntryWriter() {
  drop_read_ahead();
}

EntryWriter::Stream::~Stream() {
  if (fd >= 0) ::close(fd);
}

bool EntryWriter::write(const EntryInput& input, EntryResult& result, std::string& error) {
  drop_read_ahead();
  ahead_of_ = nullptr;
  return write_now(input, result, error);
}

bool EntryWriter::write(const std::vector<EntryInput>& entries, size_t index, EntryResult& result,
                        std::string& error) {
  // One thread gains nothing from reading ahead, and stored data is not compressed.
  if (runner_.batch_segments() <= 1 || settings_.method == 0)
    return write(entries[index], result, error);
  if (ahead_of_ != &entries || (!ahead_.empty() && ahead_.front().index != index) ||
      (ahead_.empty() && next_ahead_ != index)) {
    drop_read_ahead();
    ahead_of_ = &entries;
    next_ahead_ = index;
  }
  read_ahead(entries);
  if (ahead_.empty()) {
    // The entry itself is streamed: reading ahead goes on after it, once it is read to its end.
    ahead_stopped_ = false;
    next_ahead_ = index + 1;
    if (streams_.empty() || streams_.front().index != index)
      return write_now(entries[index], result, error);
    result = EntryResult{};
    HeaderFields fields;
    bool ok = plan_entry_header(entries[index], fields, error) &&
              write_stream(streams_.front(), fields, result, error);
    // However it ended, its segments are taken, so that the ring holds the next file's only.
    Stream& done = streams_.front();
    size_t size = 0;
    while (done.queued > 0) take_oldest(done, size);
    streams_.pop_front();
    return ok;
  }
  ReadAhead ahead = std::move(ahead_.front());
  ahead_.pop_front();
  ahead_bytes_ -= ahead.size;
  if (ahead.later) return write_now(entries[index], result, error);
  result = EntryResult{};
  HeaderFields fields;
  if (!plan_entry_header(entries[index], fields, error)) return false;
  return write_read_ahead(ahead, fields, result, error);
}

bool EntryWriter::write_now(const EntryInput& input, EntryResult& result, std::string& error) {
  result = EntryResult{};
  HeaderFields fields;
  if (!plan_entry_header(input, fields, error)) return false;
  if (!input.directory) return write_file(input, fields, result, error);
  struct stat info;
  if (::stat(input.host_path.c_str(), &info) != 0) {
    error = input.host_path + ": " + std::strerror(errno);
    return false;
  }
  fields.date_time = entry_date_time(info.st_mtime, result.warning);
  fields.file_attributes = entry_attributes(info.st_mode, true);
  if (!out_.write(header_block(fields))) {
    error = out_.error();
    return false;
  }
  return true;
}

bool EntryWriter::put(uint8_t* data, size_t size, std::string& error) {
  if (garbling_) scrambler_.unscramble_block(data, size);
  if (!out_.write(data, size)) {
    error = out_.error();
    return false;
  }
  return true;
}

int EntryWriter::open_input(const std::string& path, struct stat& info, std::string& error) {
  // Opened without waiting, so that a FIFO put in the file's place cannot stop the run; whether
  // it is a regular file is asked of the open file itself.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return -1;
  }
  if (::fstat(file.fd, &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    return -1;
  }
  if (settings_.output_exists && info.st_dev == settings_.output_device &&
      info.st_ino == settings_.output_inode) {
    error = path + ": is the output itself";
    return -1;
  }
  if (static_cast<uint64_t>(info.st_size) >= ENTRY_SIZE_LIMIT) {
    error = path + ": 2 GiB or more; an entry holds less than 2 GiB";
    return -1;
  }
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

bool EntryWriter::begin_file(const struct stat& info, HeaderFields& fields, EntryResult& result,
                             uint64_t& header_at, std::string& error) {
  const uint64_t expected = static_cast<uint64_t>(info.st_size);
  fields.date_time = entry_date_time(info.st_mtime, result.warning);
  fields.file_attributes = entry_attributes(info.st_mode, false);
  garbling_ = !settings_.password.empty();
  if (garbling_) {
    fields.header_flags |= FLAG_GARBLED;
    fields.garble_modifier = modifiers_.modifier_for(fields.name, expected, fields.date_time);
  }
  fields.original_size = static_cast<uint32_t>(expected);

  // The header goes out now and is completed once the data is written; until then nobody
  // watching the output sees it.
  out_.hold();
  header_at = out_.position();
  if (!out_.write(header_block(fields))) {
    error = out_.error();
    return false;
  }
  return true;
}

void EntryWriter::start_garbling(const HeaderFields& fields) {
  if (garbling_) scrambler_.start(settings_.password, fields.garble_modifier);
}

bool EntryWriter::finish_file(uint64_t header_at, uint64_t data_at, uint32_t crc,
                              HeaderFields& fields, EntryResult& result, std::string& error) {
  fields.entry_crc = crc;
  fields.compressed_size = static_cast<uint32_t>(out_.position() - data_at);
  std::vector<uint8_t> block = header_block(fields);
  if (!out_.patch(header_at, block.data(), block.size()) || !out_.release()) {
    error = out_.error();
    return false;
  }
  result.original_size = fields.original_size;
  result.compressed_size = fields.compressed_size;
  result.pack_method = fields.pack_method;
  return true;
}

bool EntryWriter::write_file(const EntryInput& input, HeaderFields& fields, EntryResult& result,
                             std::string& error) {
  // Not in the list of streams: nothing is opened after it while it is written.
  Stream stream;
  stream.path = &input.host_path;
  stream.fd = open_input(input.host_path, stream.info, error);
  if (stream.fd < 0) return false;
  return write_stream(stream, fields, result, error);
}

bool EntryWriter::write_stream(Stream& stream, HeaderFields& fields, EntryResult& result,
                               std::string& error) {
  const std::string& path = *stream.path;
  const uint64_t expected = static_cast<uint64_t>(stream.info.st_size);
  uint64_t header_at = 0;
  if (!begin_file(stream.info, fields, result, header_at, error)) return false;
  const uint64_t data_at = out_.position();

  uint32_t crc = 0;
  bool shrunk = false;
  attempt_read_ = attempt_written_ = 0;
  if (settings_.method > 0 && expected > 0) {
    start_garbling(fields);
    if (!copy_compressed(stream, fields, shrunk, crc, error)) return false;
  }
  if (!shrunk) {
    // Data that would not shrink is read again and stored; a file read whole the first time
    // must give the same CRC-32 the second time.
    uint32_t first_crc = crc;
    bool second_reading = settings_.method > 0 && expected > 0;
    bool compare = second_reading && attempt_read_ == expected;
    if (second_reading) {
      progress_.advance(-static_cast<int64_t>(attempt_read_),
                        -static_cast<int64_t>(attempt_written_));
      if (!out_.truncate(data_at) || ::lseek(stream.fd, 0, SEEK_SET) != 0) {
        error = path + ": cannot be read again to be stored: " + std::strerror(errno);
        return false;
      }
    }
    start_garbling(fields);
    if (!copy_stored(stream, fields, crc, error)) return false;
    if (compare && crc != first_crc) {
      error = path + ": changed while it was read";
      return false;
    }
  }
  struct stat after;
  if (::fstat(stream.fd, &after) != 0 || static_cast<uint64_t>(after.st_size) != expected) {
    error = changed_message(path);
    return false;
  }
  return finish_file(header_at, data_at, crc, fields, result, error);
}

EntryWriter::Ahead EntryWriter::read_whole(const EntryInput& input, uint64_t room, ReadAhead& ahead,
                                           int& streamed_fd) {
  const std::string& path = input.host_path;
  FdCloser file{open_input(path, ahead.info, ahead.error)};
  if (file.fd < 0) return Ahead::read;
  const uint64_t expected = static_cast<uint64_t>(ahead.info.st_size);
  if (expected > COMPRESS_SEGMENT_BYTES) {
    streamed_fd = file.fd;
    file.fd = -1;
    return Ahead::streamed;
  }
  if (expected > room) return Ahead::no_room;
  // One byte more than fstat said, to see a file that grows.
  ahead.data.resize(static_cast<size_t>(expected) + 1);
  uint32_t reg = CRC_START;
  uint64_t read_total = 0;
  size_t filled = 0;
  if (!read_piece(path, file.fd, ahead.data.data(), ahead.data.size(), expected, read_total, reg,
                  filled, ahead.error))
    return Ahead::read;
  struct stat after;
  if (read_total != expected || ::fstat(file.fd, &after) != 0 ||
      static_cast<uint64_t>(after.st_size) != expected) {
    ahead.error = changed_message(path);
    return Ahead::read;
  }
  ahead.size = static_cast<size_t>(expected);
  ahead.crc = ~reg;
  if (ahead.size > 0) {
    runner_.start(ahead.data.data(), &ahead.size, 1, 0, settings_.method);
    ahead.queued = true;
  }
  return Ahead::read;
}

void EntryWriter::read_ahead(const std::vector<EntryInput>& entries) {
  // The data waiting is at most what the streamed path keeps: a segment per thread and the one
  // read next. Small files are many to that much, so that reading them keeps ahead of the
  // threads, but not without end: headers are written on their turn only.
  const size_t ring = runner_.batch_segments() + 1;
  const uint64_t most_bytes = ring * COMPRESS_SEGMENT_BYTES;
  const size_t most_entries = 4 * ring;
  while (!ahead_stopped_ && next_ahead_ < entries.size() && ahead_.size() < most_entries) {
    const EntryInput& input = entries[next_ahead_];
    ReadAhead ahead;
    ahead.index = next_ahead_;
    // A folder's header needs no reading: it is written on its turn.
    ahead.later = input.directory;
    if (!ahead.later) {
      // The next in line is read whatever its size, so that there is always one.
      const uint64_t room = ahead_.empty() ? COMPRESS_SEGMENT_BYTES : most_bytes - ahead_bytes_;
      int streamed_fd = -1;
      Ahead read = read_whole(input, room, ahead, streamed_fd);
      // Read again once the files before it are written.
      if (read == Ahead::no_room) return;
      // A file of more than one segment is streamed through the ring, its segments queued
      // behind those of the files before it; those of the files after it must not be queued
      // before its own, so nothing past it is read.
      if (read == Ahead::streamed) {
        Stream& stream = streams_.emplace_back();
        stream.fd = streamed_fd;
        stream.index = next_ahead_;
        stream.path = &input.host_path;
        stream.info = ahead.info;
        ahead_stopped_ = true;
        return;
      }
    }
    // Nor past a file that failed: the run ends on its turn.
    if (!ahead.error.empty()) ahead_stopped_ = true;
    ahead_bytes_ += ahead.size;
    ahead_.push_back(std::move(ahead));
    ++next_ahead_;
  }
}

bool EntryWriter::write_read_ahead(ReadAhead& ahead, HeaderFields& fields, EntryResult& result,
                                   std::string& error) {
  CompressedBits bits;
  if (ahead.queued) {
    runner_.finish(&bits, 1);
    ahead.queued = false;
  }
  if (!ahead.error.empty()) {
    error = ahead.error;
    return false;
  }
  uint64_t header_at = 0;
  if (!begin_file(ahead.info, fields, result, header_at, error)) return false;
  const uint64_t data_at = out_.position();
  start_garbling(fields);
  // The whole stream at once is what the streamed path writes piece by piece, and the same test
  // decides whether it is stored instead.
  std::vector<uint8_t> bytes;
  if (ahead.size > 0) {
    BitJoiner joiner;
    joiner.append(bits);
    bytes = joiner.finish();
  }
  fields.pack_method = 0;
  uint8_t* data = ahead.data.data();
  size_t size = ahead.size;
  if (ahead.size > 0 && compression_pays(bytes.size(), ahead.size)) {
    fields.pack_method = static_cast<uint8_t>(settings_.method);
    data = bytes.data();
    size = bytes.size();
  }
  if (!put(data, size, error)) return false;
  progress_.advance(static_cast<int64_t>(ahead.size), static_cast<int64_t>(size));
  return finish_file(header_at, data_at, ahead.crc, fields, result, error);
}

void EntryWriter::drop_read_ahead() {
  // The runner hands results in order, and the buffers must outlive the jobs reading them: the
  // segments of the files read ahead and those in the ring are all taken, in whatever order
  // they were queued.
  size_t in_flight = ring_queued_;
  for (ReadAhead& ahead : ahead_)
    if (ahead.queued) ++in_flight;
  CompressedBits bits;
  for (; in_flight > 0; --in_flight) runner_.finish(&bits, 1);
  ring_queued_ = 0;
  ahead_.clear();
  streams_.clear();
  ahead_bytes_ = 0;
  ahead_stopped_ = false;
}

bool EntryWriter::read_piece(const std::string& path, int fd, uint8_t* into, size_t size,
                             uint64_t expected, uint64_t& read_total, uint32_t& crc_register,
                             size_t& filled, std::string& error) {
  ssize_t got = read_fully(fd, into, size);
  if (got < 0) {
    error = path + ": read failed: " + std::strerror(errno);
    return false;
  }
  filled = static_cast<size_t>(got);
  read_total += filled;
  // More than fstat said: the file grows while it is read.
  if (read_total > expected) {
    error = changed_message(path);
    return false;
  }
  crc_update_block(crc_register, into, filled);
  return true;
}

bool EntryWriter::fill_ring(Stream& stream, std::string& error) {
  const size_t ring = slots_.size();
  bool asked = false;
  while (ring_queued_ < ring) {
    Stream* reading = &stream;
    if (!stream.more) {
      // Read to its end: the files after it are read ahead meanwhile, when it is the one being
      // written from the list, and the next one streamed fills the free slots.
      if (streams_.empty() || &streams_.front() != &stream || ahead_of_ == nullptr) break;
      if (!asked) read_ahead(*ahead_of_);
      asked = true;
      if (streams_.size() < 2 || !streams_[1].more) break;
      reading = &streams_[1];
    }
    const size_t at = (ring_oldest_ + ring_queued_) % ring;
    std::vector<uint8_t>& slot = slots_[at];
    // The history comes from the slot queued last, the same file's, whose job only reads it.
    if (reading->history > 0)
      std::memcpy(slot.data(),
                  slots_[(at + ring - 1) % ring].data() + reading->data_end - reading->history,
                  reading->history);
    size_t filled = 0;
    std::string failure;
    if (!read_piece(*reading->path, reading->fd, slot.data() + reading->history,
                    COMPRESS_SEGMENT_BYTES, static_cast<uint64_t>(reading->info.st_size),
                    reading->read_total, reading->reg, filled, failure)) {
      reading->more = false;
      if (reading == &stream) {
        error = failure;
        return false;
      }
      reading->error = failure;
      break;
    }
    if (filled < COMPRESS_SEGMENT_BYTES) reading->more = false;
    if (filled == 0) continue;
    progress_.advance(static_cast<int64_t>(filled), 0);
    if (reading == &stream) attempt_read_ = stream.read_total;
    sizes_[at] = filled;
    runner_.start(slot.data() + reading->history, &sizes_[at], 1, reading->history,
                  settings_.method);
    ++ring_queued_;
    ++reading->queued;
    reading->data_end = reading->history + filled;
    reading->history = std::min(COMPRESS_HISTORY_BYTES, reading->data_end);
  }
  return true;
}

CompressedBits EntryWriter::take_oldest(Stream& stream, size_t& size) {
  CompressedBits bits;
  runner_.finish(&bits, 1);
  size = sizes_[ring_oldest_];
  ring_oldest_ = (ring_oldest_ + 1) % slots_.size();
  --ring_queued_;
  --stream.queued;
  return bits;
}

bool EntryWriter::copy_compressed(Stream& stream, HeaderFields& fields, bool& shrunk, uint32_t& crc,
                                  std::string& error) {
  // A ring of slots, each the window before a segment and the segment: as many as the runner
  // keeps in flight, so that the next segments are read while the threads compress. Segments
  // are queued and taken in ring order; those of a file read ahead are the oldest on its turn.
  const size_t ring = runner_.segments_in_flight();
  if (slots_.size() != ring) {
    slots_.resize(ring);
    for (std::vector<uint8_t>& slot : slots_)
      slot.resize(COMPRESS_HISTORY_BYTES + COMPRESS_SEGMENT_BYTES);
    sizes_.resize(ring);
    ring_oldest_ = 0;
  }
  const uint64_t expected = static_cast<uint64_t>(stream.info.st_size);
  uint64_t joined_input = 0;  // the data whose segments are joined
  uint64_t written = 0;
  size_t size = 0;
  BitJoiner joiner;
  shrunk = false;
  attempt_read_ = stream.read_total;
  // Every segment of the entry still queued is taken before returning: the runner hands results
  // in order, so the next entry's are behind them.
  auto drain = [&]() {
    while (stream.queued > 0) take_oldest(stream, size);
  };
  if (!stream.error.empty()) {
    drain();
    error = stream.error;
    return false;
  }

  for (;;) {
    if (!fill_ring(stream, error)) {
      drain();
      return false;
    }
    if (stream.queued == 0) break;
    joiner.append(take_oldest(stream, size));
    joined_input += size;
    std::vector<uint8_t> bytes = joiner.take_bytes();
    if (!put(bytes.data(), bytes.size(), error)) {
      drain();
      return false;
    }
    written += bytes.size();
    progress_.advance(0, static_cast<int64_t>(bytes.size()));
    attempt_written_ = written;
    // Compression gives up as soon as its output has caught up with the data it covers: the
    // entry is then stored. Asked after every segment, whatever the thread count.
    if (!compression_pays(written, joined_input)) {
      drain();
      crc = ~stream.reg;
      return true;
    }
  }
  if (stream.read_total != expected) {
    error = changed_message(*stream.path);
    return false;
  }
  std::vector<uint8_t> tail = joiner.finish();
  if (!put(tail.data(), tail.size(), error)) return false;
  written += tail.size();
  progress_.advance(0, static_cast<int64_t>(tail.size()));
  attempt_written_ = written;
  crc = ~stream.reg;
  shrunk = compression_pays(written, stream.read_total);
  if (shrunk) fields.pack_method = static_cast<uint8_t>(settings_.method);
  return true;
}

bool EntryWriter::copy_stored(const Stream& stream, HeaderFields& fields, uint32_t& crc,
                              std::string& error) {
  const uint64_t expected = static_cast<uint64_t>(stream.info.st_size);
  fields.pack_method = 0;
  buffer_.resize(std::max(buffer_.size(), COMPRESS_SEGMENT_BYTES));
  uint32_t reg = CRC_START;
  uint64_t read_total = 0;
  for (;;) {
    size_t filled = 0;
    if (!read_piece(*stream.path, stream.fd, buffer_.data(), COMPRESS_SEGMENT_BYTES, expected,
                    read_total, reg, filled, error))
      return false;
    if (filled == 0) break;
    if (!put(buffer_.data(), filled, error)) return false;
    progress_.advance(static_cast<int64_t>(filled), static_cast<int64_t>(filled));
  }
  if (read_total != expected) {
    error = changed_message(*stream.path);
    return false;
  }
  crc = ~reg;
  return true;
}

}  // namespace roriza
