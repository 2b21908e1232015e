// Bit output of the compressor: fields appended most significant bit first with no alignment,
// the way the window decoder reads them. The stream ends in the byte holding its last bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace roriza {

class BitWriter {
 public:
  // Appends the low n bits of value (n at most 32), most significant first.
  void put(uint32_t value, unsigned n) {
    if (n == 0) return;
    accumulator_ = (accumulator_ << n) | value;
    pending_ += n;
    if (pending_ >= 32) {
      pending_ -= 32;
      if (used_ + 4 > bytes_.size()) bytes_.resize(bytes_.size() * 2 + 64);
      uint32_t word = static_cast<uint32_t>(accumulator_ >> pending_);
      uint8_t* p = bytes_.data() + used_;
      p[0] = static_cast<uint8_t>(word >> 24);
      p[1] = static_cast<uint8_t>(word >> 16);
      p[2] = static_cast<uint8_t>(word >> 8);
      p[3] = static_cast<uint8_t>(word);
      used_ += 4;
    }
  }
  // Appends fields into room made beforehand, the writer's state held in locals that the
  // compiler keeps in registers, and whole bytes stored eight at a time without a test; the
  // writer takes the state back when the span ends.
  class RoomSpan {
   public:
    // Room for `n` bytes of fields.
    RoomSpan(BitWriter& writer, size_t n) : writer_(writer) {
      // A store of eight bytes may reach seven bytes past the fields.
      if (writer.used_ + n + 16 > writer.bytes_.size())
        writer.bytes_.resize(std::max(writer.bytes_.size() * 2, writer.used_ + n + 16));
      at_ = writer.bytes_.data() + writer.used_;
      accumulator_ = writer.accumulator_;
      pending_ = writer.pending_;
      flush();
    }
    ~RoomSpan() {
      writer_.used_ = static_cast<size_t>(at_ - writer_.bytes_.data());
      writer_.accumulator_ = accumulator_;
      writer_.pending_ = pending_;
    }
    RoomSpan(const RoomSpan&) = delete;
    RoomSpan& operator=(const RoomSpan&) = delete;
    // Adds the low n bits of value (0 adds nothing); at most 56 bits between two flushes.
    void add(uint64_t value, unsigned n) {
      accumulator_ = (accumulator_ << n) | value;
      pending_ += n;
    }
    // Stores the whole bytes added; fewer than 8 bits stay pending.
    void flush() {
      // The pending bits at the top of a word, most significant byte first.
      uint64_t word = (accumulator_ << (63 - pending_)) << 1;
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      std::memcpy(at_, &word, 8);
      at_ += pending_ >> 3;
      pending_ &= 7;
    }

   private:
    BitWriter& writer_;
    uint8_t* at_;
    uint64_t accumulator_;
    unsigned pending_;
  };

  uint64_t bits_written() const {
    return used_ * 8 + pending_;
  }
  // The bytes written, the last one padded with 0 bits.
  std::vector<uint8_t> finish() {
    bytes_.resize(used_);
    while (pending_ >= 8) {
      pending_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(accumulator_ >> pending_));
    }
    if (pending_ > 0) bytes_.push_back(static_cast<uint8_t>(accumulator_ << (8 - pending_)));
    pending_ = 0;
    used_ = 0;
    return std::move(bytes_);
  }
  // The bytes written and the number of bits in them; the last byte's unused bits are 0.
  std::pair<std::vector<uint8_t>, uint64_t> finish_bits() {
    uint64_t bits = bits_written();
    return {finish(), bits};
  }
  void reserve(size_t n) {
    if (n > bytes_.size()) bytes_.resize(n);
  }

 private:
  std::vector<uint8_t> bytes_;  // bytes_[0, used_) are written; the rest is room
  size_t used_ = 0;
  uint64_t accumulator_ = 0;
  unsigned pending_ = 0;  // bits in the accumulator not yet in bytes_
};

}  // namespace roriza
