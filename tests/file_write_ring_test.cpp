// The file writer: whatever the sizes of the appends and however the buffers wrap, the file gets
// exactly the bytes appended, in the background and without; and where the file takes no more,
// `written()` tells exactly how far it got, which is what the progress reports rely on.
#include "platform/file_write_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

constexpr size_t SLOT = FileWriteRing::SLOT_SIZE;

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// How the bytes reach the writer: copied in by each append, made in the places the writer offers,
// or the two taking turns piece by piece.
enum class Feed { copied, in_place, alternating };

const char* feed_name(Feed feed) {
  return feed == Feed::copied ? "" : feed == Feed::in_place ? ", in place" : ", alternating";
}

// Appends `bytes` in pieces of `piece` and finishes; the result of finish(). A producer making
// its bytes in place writes over all the room it is promised, as the decoder may: the free room
// before a place that does not follow the one before, and the room behind each place.
bool write_through(FileWriteRing& writer, int fd, bool background, const std::string& bytes,
                   size_t piece, bool clear_bit7, Feed feed = Feed::copied) {
  writer.begin(fd, background);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  bool appended = true;
  const uint8_t* place_end = nullptr;
  size_t count = 0;
  for (size_t at = 0; at < bytes.size(); at += piece, ++count) {
    size_t n = std::min(piece, bytes.size() - at);
    bool make_in_place = feed == Feed::in_place || (feed == Feed::alternating && count % 2 == 0);
    uint8_t* place = make_in_place ? writer.place(n) : nullptr;
    if (make_in_place && !(background && n <= SLOT)) {
      EXPECT_EQ(place, nullptr);
    }
    if (make_in_place && place == nullptr && background && n <= SLOT && appended) {
      // Only a file that has failed gets no place.
      EXPECT_FALSE(writer.append(data + at, n, clear_bit7)) << "no place at " << at;
      appended = false;
      continue;
    }
    if (place == nullptr) {
      appended = writer.append(data + at, n, clear_bit7) && appended;
      place_end = nullptr;
      continue;
    }
    if (place != place_end)
      std::memset(place - FileWriteRing::SLOT_FRONT, 0xEE, FileWriteRing::SLOT_FRONT);
    std::memcpy(place, data + at, n);
    std::memset(place + n, 0xEE, FileWriteRing::SLOT_BACK);
    place_end = place + n;
    appended = writer.append(place, n, clear_bit7) && appended;
  }
  bool finished = writer.finish();
  EXPECT_TRUE(!finished || appended);
  return finished;
}

TEST(FileWriteRing, FileGetsExactlyTheBytesAppended) {
  struct Case {
    size_t size;
    size_t piece;
  } cases[] = {
      {0, 1000},
      {1, 1000},
      {SLOT - 1, 26624},
      {SLOT, 26624},
      {SLOT + 1, 26624},
      {SLOT * FileWriteRing::SLOT_COUNT, 26624},
      {SLOT * FileWriteRing::SLOT_COUNT * 3 + 12345, 26624},
      {SLOT * 5 + 7, 999},
      {SLOT * 9 + 3, SLOT * 2 + 1},  // one append over several buffers
  };
  testing::TempDir dir;
  FileWriteRing writer;  // one writer for every file, as in a run
  // A file written in place is opened without blocking, which the kernel's ring treats apart.
  for (int flags : {0, O_NONBLOCK}) {
    for (bool background : {true, false}) {
      for (bool clear : {false, true}) {
        for (Feed feed : {Feed::copied, Feed::in_place, Feed::alternating}) {
          for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.size) + " in pieces of " + std::to_string(c.piece) +
                         (background ? ", background" : ", direct") +
                         (clear ? ", bit 7 cleared" : "") + (flags != 0 ? ", not blocking" : "") +
                         feed_name(feed));
            const std::string bytes = pattern(c.size);
            std::string expected = bytes;
            if (clear)
              for (char& ch : expected) ch = static_cast<char>(ch & 0x7F);
            int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | flags, 0644);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(write_through(writer, fd, background, bytes, c.piece, clear, feed));
            EXPECT_EQ(writer.written(), c.size);
            EXPECT_EQ(writer.appended(), c.size);
            writer.abandon();
            close(fd);
            EXPECT_TRUE(testing::read_file(dir / "out") == expected);
          }
        }
      }
    }
  }
}

// Sets a file-size limit for this process while it lives, with the limit's signal ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_ = {};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST(FileWriteRing, WrittenStopsWhereTheFileTakesNoMore) {
  const size_t size = SLOT * 5 + 1000;
  const std::string bytes = pattern(size);
  const size_t limits[] = {100000, SLOT, SLOT * 2 + 7, size - 10};
  testing::TempDir dir;
  FileWriteRing writer;
  for (bool background : {true, false}) {
    for (Feed feed : {Feed::copied, Feed::in_place, Feed::alternating}) {
      for (size_t limit : limits) {
        SCOPED_TRACE(std::to_string(limit) + (background ? ", background" : ", direct") +
                     feed_name(feed));
        int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        bool finished;
        {
          FileSizeLimit guard(limit);
          finished = write_through(writer, fd, background, bytes, 26624, false, feed);
        }
        EXPECT_FALSE(finished);
        EXPECT_EQ(writer.written(), limit);
        writer.abandon();
        close(fd);
        EXPECT_TRUE(testing::read_file(dir / "out") == bytes.substr(0, limit));
      }
    }
  }
}

}  // namespace
}  // namespace roriza
