// The entry writer's read-ahead: with more than one thread, the small files that follow the
// entry being written are read whole and their segments queued, and the next larger file is
// opened and streamed into the ring as soon as the one before it is read to its end.
#include <sys/stat.h>

#include <utility>

#include "archive/crc32.h"
#include "pack/entry_writer.h"
#include "pack/entry_writer_shared.h"

namespace roriza {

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
EntryWriter::Ahead EntryWriter::read_whole(const EntryInput& input, uint64_t room, ReadAhead& ahead,
                                           int& streamed_fd) {
  const std::string& path = input.host_path;
  FdCloser file{open_input(input, ahead.info, ahead.error, ahead.changed)};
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
    if (ahead.changed) return leave_out(ahead.error, result);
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

}  // namespace roriza
