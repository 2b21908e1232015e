#include "extract/output_sink.h"

#include <unistd.h>

#include <cerrno>

#include "archive/crc32.h"
#include "progress/progress.h"
#include "services/break_handler.h"

namespace roriza {

namespace {

bool write_all(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) {
      poll_break();
      continue;
    }
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool output_is_text(uint16_t entry_type) {
  if (entry_type == TYPE_TEXT) return true;
  if (entry_type == TYPE_BINARY || entry_type == TYPE_DIRECTORY) return false;
  return (entry_type & 1) != 0;
}

const char* output_open_mode(uint16_t entry_type) {
  return output_is_text(entry_type) ? "w" : "wb";
}

bool OutputSink::write_output_block(const uint8_t* data, size_t length) {
  poll_break();
  crc_update_block(crc_register_, data, length);
  int fd = output_.output_fd;
  if (fd < 0 || length == 0) return true;
  // Only a type-1 entry goes the text way with its bit 7 rule; other odd types are written in
  // text mode, which changes nothing here.
  if (header_.entry_type != TYPE_TEXT || header_.host_system == HOST_MSDOS)
    return write_all(fd, data, length);
  static uint8_t cleared[WORK_BUFFER_SIZE];
  while (length > 0) {
    size_t n = length < sizeof cleared ? length : sizeof cleared;
    for (size_t i = 0; i < n; ++i) cleared[i] = static_cast<uint8_t>(data[i] & 0x7F);
    if (!write_all(fd, cleared, n)) return false;
    data += n;
    length -= n;
  }
  return true;
}

void OutputSink::show_progress(int32_t done) {
  poll_break();
  roriza::show_progress(progress_, done);
}

}  // namespace roriza
