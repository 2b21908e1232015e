/*
 * Adds up the counts of a run and shows them as one line that is overwritten in place. advance()
 * and file_done() update the totals and then go through draw(), which skips a redraw that comes
 * too soon. clear() blanks the line so that other messages can be printed between updates.
 */
#include "pack/pack_progress.h"

#include <cstdio>

#include "pack/pack_ratio.h"

namespace roriza {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);
constexpr int BAR_CELLS = 20;

double mebibytes(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

PackProgress::PackProgress(bool enabled, size_t total_files, uint64_t total_bytes)
    : enabled_(enabled),
      total_files_(total_files),
      total_bytes_(total_bytes),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

void PackProgress::advance(int64_t bytes_read, int64_t bytes_written) {
  bytes_read_ += static_cast<uint64_t>(bytes_read);  // wraps back for a negative step
  bytes_written_ += static_cast<uint64_t>(bytes_written);
  draw(false);
}

void PackProgress::file_done() {
  ++files_done_;
  // The last file forces a draw, so the complete counts show even within the interval.
  draw(files_done_ == total_files_);
}

void PackProgress::clear() {
  if (!enabled_ || !shown_) return;
  std::fprintf(stderr, "\r%79s\r", "");
  std::fflush(stderr);
  shown_ = false;
}

void PackProgress::draw(bool force) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // A cleared bar comes back at once, since only a visible one waits out the interval.
  if (!force && shown_ && now - last_draw_ < REDRAW_INTERVAL) return;
  last_draw_ = now;
  // With 50 of 200 bytes read, 50 * 20 / 200 fills 5 cells; a zero total gives a full bar instead
  // of a division by zero.
  int cells =
      total_bytes_ == 0 ? BAR_CELLS : static_cast<int>(bytes_read_ * BAR_CELLS / total_bytes_);
  if (cells > BAR_CELLS) cells = BAR_CELLS;
  char bar[BAR_CELLS + 1];
  for (int i = 0; i < BAR_CELLS; ++i) bar[i] = i < cells ? '#' : '.';
  bar[BAR_CELLS] = '\0';
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = seconds > 0 ? mebibytes(bytes_read_) / seconds : 0.0;
  std::fprintf(stderr, "\r[%s] %zu/%zu files %.1f/%.1f MiB ratio %s %.1f MiB/s ", bar, files_done_,
               total_files_, mebibytes(bytes_read_), mebibytes(total_bytes_),
               format_ratio(bytes_written_, bytes_read_).c_str(), rate);
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace roriza
