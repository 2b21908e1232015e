/*
 * Collects output bytes in a buffer, writes them to a temporary file and renames that file to the
 * final path on commit. Between successful calls, position_ equals flushed_ plus the buffer's
 * size: bytes before flushed_ are in the file, the rest in buffer_. Observers get bytes straight
 * from write, or, during a hold, at the outermost release, which reads them back from the file.
 * The output starts with open and ends with commit or abandon.
 */
#include "pack/archive_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pack/signal_cleanup.h"

namespace roriza {

namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = 256 * 1024;

}  // namespace

ArchiveOutput::~ArchiveOutput() {
  abandon();
}

bool ArchiveOutput::open(const std::string& final_path, std::string& error) {
  final_path_ = final_path;
  size_t slash = final_path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  // A dot in front keeps the half-made file out of ordinary listings. The dot and the unique
  // tail add 8 bytes, so a final name near the longest a folder takes gives up its end here.
  constexpr size_t TEMPORARY_EXTRA_BYTES = 8;
  // With a NAME_MAX of 255, a base of 255 characters is cut to 247, and 1 + 247 + 7 is 255 again.
  if (base.size() > NAME_MAX - TEMPORARY_EXTRA_BYTES) base.resize(NAME_MAX - TEMPORARY_EXTRA_BYTES);
  std::string name = folder + "." + base + ".XXXXXX";
  // mkstemp puts the unique letters over the X's in place, so it needs a writable copy that ends
  // in a zero byte.
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  // From its making on, the file is removed by a signal that ends the run.
  CleanupSignalsHeld held;
  fd_ = ::mkstemp(path.data());
  if (fd_ < 0) {
    const std::string folder_name =
        folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    if (errno == ENOENT)
      error = "cannot create " + final_path + ": the folder " + folder_name + " does not exist";
    else if (errno == ENOTDIR)
      error = "cannot create " + final_path + ": " + folder_name + " is not a folder";
    else
      error = "cannot create a temporary file beside " + final_path + ": " + std::strerror(errno);
    return false;
  }
  temporary_path_ = path.data();
  remove_on_signal(temporary_path_.c_str());
  buffer_.reserve(OUTPUT_BUFFER_BYTES);
  return true;
}

// Reads errno, so it must come right after the failed call; the result is false so that callers
// can return it directly.
bool ArchiveOutput::fail(const char* what) {
  // The temporary file is the run's own business: the user knows the output by its final name.
  error_ = std::string("cannot ") + what + " " + final_path_ + ": " + std::strerror(errno);
  return false;
}

void ArchiveOutput::hand_on(const uint8_t* data, size_t size) {
  for (OutputObserver* observer : observers_) observer->observe(data, size);
}

// Writes at explicit offsets and moves flushed_ only once the whole buffer is in the file, so a
// failure leaves flushed_ and buffer_ as they were.
bool ArchiveOutput::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                         static_cast<off_t>(flushed_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, and fail needs a reason to show.
      if (n == 0) errno = ENOSPC;
      return fail("write");
    }
    done += static_cast<size_t>(n);
  }
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool ArchiveOutput::write(const uint8_t* data, size_t size) {
  if (fd_ < 0) return false;
  if (!held() && !observers_.empty()) hand_on(data, size);
  position_ += size;
  while (size > 0) {
    size_t room = OUTPUT_BUFFER_BYTES - buffer_.size();
    size_t take = size < room ? size : room;
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    size -= take;
    // 300000 bytes written into an empty buffer fill it with 262144, which are flushed, and leave
    // 37856 waiting.
    if (buffer_.size() == OUTPUT_BUFFER_BYTES && !flush()) return false;
  }
  return true;
}

void ArchiveOutput::hold() {
  // An inner hold leaves held_from_ alone, so the outermost range stays covered.
  if (hold_depth_++ == 0) held_from_ = position_;
}

bool ArchiveOutput::release() {
  // A release without a hold succeeds and does nothing; an inner one only lowers the depth.
  if (hold_depth_ == 0 || --hold_depth_ > 0) return true;
  if (observers_.empty()) return true;
  // The held bytes are read back from the file, so those still in the buffer must get there first.
  if (!flush()) return false;
  std::vector<uint8_t> chunk(OUTPUT_BUFFER_BYTES);
  for (uint64_t at = held_from_; at < position_;) {
    size_t want =
        position_ - at < chunk.size() ? static_cast<size_t>(position_ - at) : chunk.size();
    ssize_t n = ::pread(fd_, chunk.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return fail("read back");
    }
    hand_on(chunk.data(), static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  return true;
}

bool ArchiveOutput::patch(uint64_t offset, const uint8_t* data, size_t size) {
  if (fd_ < 0 || offset + size > position_ || !changeable(offset)) return false;
  // The part still in the buffer is changed there, the rest in the file.
  while (size > 0 && offset < flushed_) {
    // With flushed_ at 262144, a patch of 10 bytes at 262140 puts 4 into the file and 6 at the
    // buffer's start.
    size_t in_file = flushed_ - offset < size ? static_cast<size_t>(flushed_ - offset) : size;
    ssize_t n = ::pwrite(fd_, data, in_file, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  if (size > 0) std::memcpy(buffer_.data() + (offset - flushed_), data, size);
  return true;
}

bool ArchiveOutput::truncate(uint64_t offset) {
  if (fd_ < 0 || offset > position_ || !changeable(offset)) return false;
  if (offset >= flushed_) {
    buffer_.resize(static_cast<size_t>(offset - flushed_));
  } else {
    // The cut lies before everything in the buffer, so all of it goes, and the next flush
    // continues at the cut.
    buffer_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0) return fail("shorten");
    flushed_ = offset;
  }
  position_ = offset;
  return true;
}

bool ArchiveOutput::commit(mode_t mode, std::string& error) {
  if (fd_ < 0) {
    error = "the output is not open";
    return false;
  }
  // The data and permissions are synced before the rename, so the final name is given only to a
  // complete file.
  if (!flush() || ::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    if (error_.empty()) fail("finish");
    error = error_;
    return false;
  }
  if (::close(fd_) != 0) {
    // The descriptor must not be closed a second time, so abandon is left only the file to remove.
    fd_ = -1;
    fail("close");
    error = error_;
    return false;
  }
  fd_ = -1;
  if (std::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    error = "cannot create " + final_path_ + ": " + std::strerror(errno);
    return false;  // the destructor removes the temporary file
  }
  forget_on_signal();
  // An empty path tells the destructor's abandon that there is nothing to remove.
  temporary_path_.clear();
  return true;
}

void ArchiveOutput::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) {
    forget_on_signal();
    ::unlink(temporary_path_.c_str());
  }
  temporary_path_.clear();
}

}  // namespace roriza
