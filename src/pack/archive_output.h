// The one path of every byte the packer writes: a temporary file beside OUTPUT (unique name from
// mkstemp), written through a buffer, with header bytes patched in place once known, and renamed
// to OUTPUT only when complete; on failure or destruction it is removed. Observers see each byte
// exactly once, in file order, with its final value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roriza {

// Receives the bytes of the output in file order, each once, after its last change.
class OutputObserver {
 public:
  virtual ~OutputObserver() = default;
  virtual void observe(const uint8_t* data, size_t size) = 0;
};

class ArchiveOutput {
 public:
  ArchiveOutput() = default;
  ~ArchiveOutput();  // removes the temporary file unless committed
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;

  // Makes the temporary file in the folder of `final_path`; false with `error` on failure.
  bool open(const std::string& final_path, std::string& error);
  void add_observer(OutputObserver* observer) { observers_.push_back(observer); }

  bool write(const uint8_t* data, size_t size);
  bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
  uint64_t position() const { return position_; }

  // Bytes written from now on are kept from the observers until the matching release, so that
  // they may still be patched or cut off. Holds nest; the outermost release hands them on.
  void hold();
  bool release();
  // Overwrites bytes already written at `offset`, which must lie in the held part.
  bool patch(uint64_t offset, const uint8_t* data, size_t size);
  // Cuts the output back to `offset`, inside the held part; writing goes on from there.
  bool truncate(uint64_t offset);

  // Sets the permissions, flushes and renames the file to its final path.
  bool commit(mode_t mode, std::string& error);
  // Removes the temporary file (also done by the destructor).
  void abandon();

  const std::string& final_path() const { return final_path_; }
  // The reason of the last failed write, patch or release.
  const std::string& error() const { return error_; }

 private:
  bool flush();
  bool fail(const char* what);
  bool held() const { return hold_depth_ > 0; }
  // True when the bytes from `offset` on have not yet been shown to an observer.
  bool changeable(uint64_t offset) const {
    return observers_.empty() || (held() && offset >= held_from_);
  }
  void hand_on(const uint8_t* data, size_t size);

  int fd_ = -1;
  std::string temporary_path_;
  std::string final_path_;
  std::vector<uint8_t> buffer_;  // bytes not yet in the file, from file offset flushed_
  uint64_t flushed_ = 0;
  uint64_t position_ = 0;
  unsigned hold_depth_ = 0;
  uint64_t held_from_ = 0;
  std::vector<OutputObserver*> observers_;
  std::string error_;
};

}  // namespace roriza
