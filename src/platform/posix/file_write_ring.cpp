#include "platform/file_write_ring.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/break_signal.h"

namespace roriza {

namespace {

// The queue holds a write for every slot; the completion queue the kernel makes twice as long.
inline constexpr unsigned RING_ENTRIES = FileWriteRing::SLOT_COUNT;
// Each slot's buffer with the room before and behind its bytes.
inline constexpr size_t SLOT_SPAN =
    FileWriteRing::SLOT_FRONT + FileWriteRing::SLOT_SIZE + FileWriteRing::SLOT_BACK;

unsigned load_acquire(unsigned* where) {
  return std::atomic_ref<unsigned>(*where).load(std::memory_order_acquire);
}

void store_release(unsigned* where, unsigned value) {
  std::atomic_ref<unsigned>(*where).store(value, std::memory_order_release);
}

int ring_enter(int ring_fd, unsigned submit, unsigned wait_for) {
  unsigned flags = wait_for > 0 ? IORING_ENTER_GETEVENTS : 0;
  return static_cast<int>(
      ::syscall(__NR_io_uring_enter, ring_fd, submit, wait_for, flags, nullptr, 0));
}

// Whether a call that failed with EINTR is to be made again: not once a break has come, so that
// a call the kernel interrupts without end cannot hold the run past it.
bool again_after(bool failed) {
  return failed && errno == EINTR && !break_pending();
}

// Writes `length` bytes at `offset`, as far as the file takes them (or until a break); the count
// written.
size_t write_at(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
    if (again_after(n < 0)) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void copy_bytes(uint8_t* to, const uint8_t* from, size_t length, bool clear_bit7) {
  if (to == from && !clear_bit7) return;  // made in place
  if (!clear_bit7) {
    std::memcpy(to, from, length);
    return;
  }
  for (size_t i = 0; i < length; ++i) to[i] = static_cast<uint8_t>(from[i] & 0x7F);
}

}  // namespace

// The kernel's submission and completion queues, mapped into our memory, and the buffers.
struct FileWriteRing::Ring {
  int fd = -1;
  void* queues = MAP_FAILED;
  size_t queues_size = 0;
  void* completions = MAP_FAILED;  // the same mapping as `queues` where the kernel allows
  size_t completions_size = 0;
  io_uring_sqe* entries = static_cast<io_uring_sqe*>(MAP_FAILED);
  size_t entries_size = 0;
  unsigned* sq_tail = nullptr;
  unsigned sq_mask = 0;
  unsigned* cq_head = nullptr;
  unsigned* cq_tail = nullptr;
  unsigned cq_mask = 0;
  io_uring_cqe* cqes = nullptr;
  std::unique_ptr<uint8_t[]> buffers;

  ~Ring() {
    if (entries != MAP_FAILED) ::munmap(entries, entries_size);
    if (completions != MAP_FAILED && completions != queues) ::munmap(completions, completions_size);
    if (queues != MAP_FAILED) ::munmap(queues, queues_size);
    if (fd >= 0) ::close(fd);
  }

  bool open() {
    io_uring_params params;
    std::memset(&params, 0, sizeof params);
    // A finished write is posted the next time this thread enters the kernel anyway (it reads
    // the archive every few kilobytes) instead of by interrupting it; kernels before 5.19 refuse
    // the flag, and post them the interrupting way.
    params.flags = IORING_SETUP_COOP_TASKRUN;
    fd = static_cast<int>(::syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    if (fd < 0 && errno == EINVAL) {
      std::memset(&params, 0, sizeof params);
      fd = static_cast<int>(::syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    }
    if (fd < 0) return false;
    queues_size = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    completions_size = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single && completions_size > queues_size) queues_size = completions_size;
    queues = ::mmap(nullptr, queues_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                    IORING_OFF_SQ_RING);
    if (queues == MAP_FAILED) return false;
    completions = single ? queues
                         : ::mmap(nullptr, completions_size, PROT_READ | PROT_WRITE,
                                  MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
    if (completions == MAP_FAILED) return false;
    entries_size = params.sq_entries * sizeof(io_uring_sqe);
    void* mapped = ::mmap(nullptr, entries_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                          fd, IORING_OFF_SQES);
    if (mapped == MAP_FAILED) return false;
    entries = static_cast<io_uring_sqe*>(mapped);

    uint8_t* sq = static_cast<uint8_t*>(queues);
    uint8_t* cq = static_cast<uint8_t*>(completions);
    sq_tail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sq_mask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    // Queue position i always names entry i.
    unsigned* order = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    for (unsigned i = 0; i < params.sq_entries; ++i) order[i] = i;
    cq_head = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cq_tail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cq_mask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    if (!writes_supported()) return false;
    buffers.reset(new uint8_t[SLOT_SPAN * SLOT_COUNT]);
    return true;
  }

  // Whether the kernel knows the write operation. Kernels whose ring predates it cannot be asked
  // either; the question fails there, and so the ring is not used.
  bool writes_supported() const {
    constexpr unsigned OPS = IORING_OP_WRITE + 1;
    alignas(io_uring_probe) uint8_t space[sizeof(io_uring_probe) + OPS * sizeof(io_uring_probe_op)];
    std::memset(space, 0, sizeof space);
    auto* probe = reinterpret_cast<io_uring_probe*>(space);
    if (::syscall(__NR_io_uring_register, fd, IORING_REGISTER_PROBE, probe, OPS) < 0) return false;
    return probe->last_op >= IORING_OP_WRITE &&
           (probe->ops[IORING_OP_WRITE].flags & IO_URING_OP_SUPPORTED) != 0;
  }
};

FileWriteRing::FileWriteRing() = default;

FileWriteRing::~FileWriteRing() {
  abandon();
}

uint8_t* FileWriteRing::slot_data(unsigned index) const {
  return ring_->buffers.get() + static_cast<size_t>(index) * SLOT_SPAN + SLOT_FRONT;
}

uint8_t* FileWriteRing::place(size_t length) {
  if (failed_ || !background_ || length > SLOT_SIZE) return nullptr;
  // A place follows only bytes that were made in place before it. Behind bytes copied in by an
  // append, the producer would put its history over them, so the place starts a fresh slot.
  if (filling_ > 0 && (!last_in_place_ || filling_ + length > SLOT_SIZE)) submit_filling();
  if (background_ && in_flight_ == SLOT_COUNT) wait_for_oldest();
  if (failed_ || !background_) return nullptr;
  return slot_data((oldest_ + in_flight_) % SLOT_COUNT) + filling_;
}

void FileWriteRing::begin(int fd, bool background) {
  abandon();
  if (background && !ring_tried_) {
    ring_tried_ = true;
    ring_ = std::make_unique<Ring>();
    if (!ring_->open()) ring_.reset();
  }
  fd_ = fd;
  background_ = background && ring_ != nullptr;
  failed_ = false;
  appended_ = 0;
  written_ = 0;
  filling_ = 0;
}

bool FileWriteRing::append(const uint8_t* data, size_t length, bool clear_bit7) {
  if (failed_) return false;
  if (!background_) return append_directly(data, length, clear_bit7);
  while (length > 0) {
    if (in_flight_ == SLOT_COUNT) wait_for_oldest();
    if (failed_) return false;
    // The ring may have failed while this file was written: the rest goes directly.
    if (!background_) return append_directly(data, length, clear_bit7);
    unsigned index = (oldest_ + in_flight_) % SLOT_COUNT;
    size_t take = SLOT_SIZE - filling_;
    if (take > length) take = length;
    uint8_t* to = slot_data(index) + filling_;
    last_in_place_ = to == data;
    copy_bytes(to, data, take, clear_bit7);
    filling_ += take;
    appended_ += take;
    data += take;
    length -= take;
    if (filling_ == SLOT_SIZE) submit_filling();
  }
  reap();
  return !failed_;
}

bool FileWriteRing::append_directly(const uint8_t* data, size_t length, bool clear_bit7) {
  // What the ring still holds (it failed during the file) goes first.
  if (ring_ && !write_held_directly()) return false;
  uint8_t cleared[4096];
  while (length > 0) {
    size_t n = length;
    const uint8_t* from = data;
    if (clear_bit7) {
      if (n > sizeof cleared) n = sizeof cleared;
      copy_bytes(cleared, data, n, true);
      from = cleared;
    }
    size_t done = write_at(fd_, from, n, appended_);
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

void FileWriteRing::submit_filling() {
  unsigned index = (oldest_ + in_flight_) % SLOT_COUNT;
  Slot& slot = slots_[index];
  slot.offset = appended_ - filling_;
  slot.length = filling_;
  slot.done = false;
  filling_ = 0;
  in_flight_ += 1;

  unsigned tail = *ring_->sq_tail;
  io_uring_sqe& entry = ring_->entries[tail & ring_->sq_mask];
  std::memset(&entry, 0, sizeof entry);
  entry.opcode = IORING_OP_WRITE;
  entry.fd = fd_;
  entry.addr = reinterpret_cast<uint64_t>(slot_data(index));
  entry.len = static_cast<uint32_t>(slot.length);
  entry.off = slot.offset;
  // Straight to a kernel worker: tried in line, a buffered write would be done before the call
  // returns, which is what the ring is here to avoid.
  entry.flags = IOSQE_ASYNC;
  entry.user_data = index;
  store_release(ring_->sq_tail, tail + 1);
  int submitted;
  do {
    submitted = ring_enter(ring_->fd, 1, 0);
  } while (again_after(submitted < 0));
  if (submitted == 1) return;
  // The kernel took no write (or a break came while it would not): take the entry back and
  // write the slot here, and every later one too.
  store_release(ring_->sq_tail, tail);
  slot.result = -EAGAIN;
  slot.done = true;
  background_ = false;
  settle_completed();
}

void FileWriteRing::reap() {
  if (!ring_ || in_flight_ == 0) return;
  unsigned head = *ring_->cq_head;
  unsigned tail = load_acquire(ring_->cq_tail);
  for (; head != tail; ++head) {
    const io_uring_cqe& done = ring_->cqes[head & ring_->cq_mask];
    if (done.user_data < SLOT_COUNT) {
      slots_[done.user_data].result = done.res;
      slots_[done.user_data].done = true;
    }
  }
  store_release(ring_->cq_head, head);
  settle_completed();
}

void FileWriteRing::wait_for_oldest() {
  const unsigned before = in_flight_;
  reap();
  while (in_flight_ > 0 && in_flight_ == before) {
    int waited = ring_enter(ring_->fd, 0, 1);
    if (waited < 0 && !again_after(true)) {
      // No way to wait (or a break came while the wait would not end): the slots still out are
      // written here as well. The kernel's copies, if it still makes them, are the same bytes
      // at the same places.
      for (unsigned i = 0; i < in_flight_; ++i) {
        Slot& slot = slots_[(oldest_ + i) % SLOT_COUNT];
        if (slot.done) continue;
        slot.result = -EAGAIN;
        slot.done = true;
      }
      background_ = false;
      settle_completed();
      return;
    }
    reap();
  }
}

void FileWriteRing::settle_completed() {
  while (in_flight_ > 0 && slots_[oldest_].done) {
    const Slot& slot = slots_[oldest_];
    if (!failed_) {
      size_t from = slot.result > 0 ? static_cast<size_t>(slot.result) : 0;
      if (slot.result == -EINVAL || slot.result == -EOPNOTSUPP) background_ = false;
      // A short or refused background write is finished here; whatever the file then takes
      // no more of is the failure.
      if (from >= slot.length || write_slot_directly(slot, from))
        written_ = slot.offset + slot.length;
    }
    oldest_ = (oldest_ + 1) % SLOT_COUNT;
    in_flight_ -= 1;
  }
}

bool FileWriteRing::write_slot_directly(const Slot& slot, size_t from) {
  unsigned index = static_cast<unsigned>(&slot - slots_);
  size_t done = write_at(fd_, slot_data(index) + from, slot.length - from, slot.offset + from);
  if (from + done == slot.length) return true;
  written_ = slot.offset + from + done;
  failed_ = true;
  return false;
}

bool FileWriteRing::write_held_directly() {
  // The background writes still out go first, and a failure among them is the one that counts.
  // Only then is the partly filled slot written here: a file system that is nearly full gives its
  // last room to whichever write asks first, and the bytes behind must not take the room of those
  // in front, or the file would stop short of where writing in order stops.
  const unsigned index = (oldest_ + in_flight_) % SLOT_COUNT;
  while (in_flight_ > 0) wait_for_oldest();
  if (!failed_) {
    size_t done =
        filling_ > 0 ? write_at(fd_, slot_data(index), filling_, appended_ - filling_) : 0;
    written_ = appended_ - filling_ + done;
    failed_ = done != filling_;
  }
  filling_ = 0;
  return !failed_;
}

bool FileWriteRing::finish() {
  if (ring_) write_held_directly();
  return !failed_;
}

void FileWriteRing::abandon() {
  while (in_flight_ > 0) wait_for_oldest();
  filling_ = 0;
  fd_ = -1;
}

}  // namespace roriza
