// The entry writer's ring of segments: an entry's data read into slots, each the window
// before a segment and the segment, compressed on the runner while the next slots are read, and
// its bit streams joined and written in ring order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "encode/compressor.h"
#include "pack/entry_writer.h"
#include "pack/entry_writer_shared.h"

namespace roriza {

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
    std::vector<uint8_t> bytes = joiner.take_bytes();
    if (!put(bytes.data(), bytes.size(), error)) {
      drain();
      return false;
    }
    written += bytes.size();
    progress_.advance(0, static_cast<int64_t>(bytes.size()));
    attempt_written_ = written;
    // Data that does not shrink at first may shrink later, so compression goes on to the end
    // of the entry; it gives up only once its output is as large as the whole entry, when no
    // later part can make it pay. Asked after every segment, whatever the thread count.
    if (!compression_pays(written, expected)) {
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

}  // namespace roriza
