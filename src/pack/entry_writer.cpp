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
#include "pack/entry_writer_shared.h"
#include "pack/extended_record_writer.h"
#include "platform/dos_time.h"

namespace roriza {

namespace {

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
  if (!dos_time_holds(mtime))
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
  append_header_block(block, basic_header_bytes(fields), fields.extended_headers);
  return block;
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

bool EntryWriter::write_now(const EntryInput& input, EntryResult& result, std::string& error) {
  result = EntryResult{};
  HeaderFields fields;
  if (!plan_entry_header(input, fields, error)) return false;
  if (!input.directory) return write_file(input, fields, result, error);
  // A folder of the walk is described as the walk found it, with nothing looked up again.
  struct stat info;
  if (input.source.walked) {
    info = {};
    info.st_mode = input.source.mode;
    info.st_mtime = input.source.mtime;
  } else if (::stat(input.host_path.c_str(), &info) != 0) {
    error = input.host_path + ": " + std::strerror(errno);
    return false;
  }
  fields.date_time = entry_date_time(info.st_mtime, result.warning);
  fields.file_attributes = entry_attributes(info.st_mode, true);
  fields.extended_headers = {permission_record(info.st_mode)};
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

bool EntryWriter::leave_out(const std::string& why, EntryResult& result) {
  result = EntryResult{};
  result.left_out = true;
  result.warning = why;
  return true;
}

int EntryWriter::open_input(const EntryInput& input, struct stat& info, std::string& error,
                            bool& changed) {
  const std::string& path = input.host_path;
  changed = false;
  if (input_open_test_hook != nullptr) input_open_test_hook(path);
  // Opened without waiting, so that a FIFO put in the file's place cannot stop the run; whether
  // it is a regular file is asked of the open file itself.
  FdCloser file{-1};
  if (input.source.walked) {
    file.fd = opener_.open(input.source, path, info, error, changed);
    if (file.fd < 0) return -1;
  } else {
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
      error = path + ": cannot be read: " + std::strerror(errno);
      return -1;
    }
    if (::fstat(file.fd, &info) != 0) {
      error = path + ": " + std::strerror(errno);
      return -1;
    }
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
  fields.extended_headers = {permission_record(info.st_mode)};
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
  bool changed = false;
  stream.fd = open_input(input, stream.info, error, changed);
  if (stream.fd < 0) return changed && leave_out(error, result);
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
