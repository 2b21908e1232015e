// The Windows file writer: every append is written before it returns, through the file's handle.
#include "platform/file_write_ring.h"

#include <windows.h>

#include "platform/windows/os_handles.h"

namespace roriza {

// Nothing is queued on Windows, so the ring has no state of its own.
struct FileWriteRing::Ring {};

FileWriteRing::FileWriteRing() = default;

FileWriteRing::~FileWriteRing() {
  abandon();
}

// Lends no buffer: null whatever the length.
uint8_t* FileWriteRing::place(size_t) {
  return nullptr;
}

// Drops the former descriptor without closing it, then clears the counts and the failure mark for
// the new file.
void FileWriteRing::begin(int fd, bool) {
  abandon();
  fd_ = fd;
  background_ = false;
  failed_ = false;
  appended_ = 0;
  written_ = 0;
  filling_ = 0;
}

bool FileWriteRing::append(const uint8_t* data, size_t length, bool clear_bit7) {
  // A failure sticks until the next begin(), so nothing lands behind a gap.
  if (failed_) return false;
  HANDLE handle = windows::handle_of(fd_);
  uint8_t cleared[4096];
  while (length > 0) {
    size_t n = length;
    const uint8_t* from = data;
    if (clear_bit7) {
      // The caller's bytes are const, so they are masked in a copy: 10000 bytes go out as 4096,
      // 4096 and 1808.
      if (n > sizeof cleared) n = sizeof cleared;
      for (size_t i = 0; i < n; ++i) cleared[i] = data[i] & 0x7F;
      from = cleared;
    }
    size_t done = 0;
    while (done < n) {
      DWORD chunk = n - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n - done);
      DWORD wrote = 0;
      // A write of zero bytes counts as failure, or this loop would never end.
      if (!WriteFile(handle, from + done, chunk, &wrote, nullptr) || wrote == 0) break;
      done += wrote;
    }
    appended_ += done;
    written_ = appended_;
    if (done < n) {
      failed_ = true;
      return false;
    }
    data += n;
    length -= n;
  }
  return true;
}

void FileWriteRing::reap() {}

bool FileWriteRing::finish() {
  return !failed_;
}

void FileWriteRing::abandon() {
  fd_ = -1;
}

}  // namespace roriza
