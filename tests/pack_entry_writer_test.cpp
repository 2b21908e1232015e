// The streaming entry writer against the whole-buffer compressor: reading an input segment by
// segment, in batches of one or several, gives the very bytes compress_data gives for the whole
// input, garbled or not, with the header's method, sizes and CRC-32 patched in; data that does
// not shrink is stored. Files opened and queued ahead of their turn come out in list order, and
// are refused under their own name when they change before their turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/format.h"
#include "encode/compressor.h"
#include "encode_test_data.h"
#include "extract_test_support.h"
#include "pack/archive_writer.h"
#include "pack/entry_writer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using test::noise;
using testing::read_file;
using testing::TempDir;

// A block of noise again and again, with a few bytes changed in each copy: every match reaches
// back almost a whole block, so a segment finds its first matches only in the history the
// writer kept for it.
std::string far_repeats(size_t size) {
  const std::string block = noise(COMPRESS_HISTORY_BYTES - 1000, 3);
  std::string text;
  for (uint8_t copy = 0; text.size() < size; ++copy) {
    text += block;
    text[text.size() - 77] = static_cast<char>(copy);
  }
  text.resize(size);
  return text;
}

// A short line again and again: a small file that shrinks.
std::string repeated_line(size_t size) {
  std::string text;
  while (text.size() < size) text += "a small file of words, " + std::to_string(text.size() % 7);
  text.resize(size);
  return text;
}

struct Written {
  std::vector<uint8_t> header;  // the basic header
  std::vector<uint8_t> data;
};

// The first header block of `archive` and the entry data behind it.
Written first_entry(const std::string& archive) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(archive.data());
  size_t n = get_le16(p + 2);
  Written w;
  w.header.assign(p + 4, p + 4 + n);
  EXPECT_EQ(get_le32(p + 4 + n), crc32_of(w.header.data(), n));
  // Extended headers (the entry's permissions) are passed over by their sizes.
  size_t data_at = 4 + n + 4;
  for (size_t e; (e = get_le16(p + data_at)) != 0;) data_at += 2 + e + 4;
  data_at += 2;
  uint32_t size = get_le32(&w.header[field::COMPRESSED_SIZE]);
  EXPECT_LE(data_at + size, archive.size());
  w.data.assign(p + data_at, p + data_at + size);
  return w;
}

TEST(EntryWriter, StreamedEntriesEqualTheWholeBufferCompression) {
  const std::string text = far_repeats(3 * COMPRESS_SEGMENT_BYTES + 4321);
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const std::vector<uint8_t> whole = compress_data(bytes.data(), bytes.size(), 3);
  const uint32_t crc = crc32_of(bytes.data(), bytes.size());
  struct Case {
    unsigned threads;
    std::string password;
  };
  for (const Case& c : {Case{1, ""}, Case{3, ""}, Case{2, "key"}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, password '" + c.password + "'");
    TempDir dir;
    testing::write_file(dir / "input.txt", text);
    EntrySettings settings;
    settings.method = 3;
    settings.password = c.password;
    {
      ArchiveOutput out;
      std::string error;
      ASSERT_TRUE(out.open(dir / "archive", error)) << error;
      SegmentRunner runner(c.threads);
      PackProgress progress(false, 1, bytes.size());
      EntryWriter writer(out, settings, runner, progress);
      EntryInput input;
      input.host_path = dir / "input.txt";
      input.stored_name = "input.txt";
      EntryResult result;
      ASSERT_TRUE(writer.write(input, result, error)) << error;
      EXPECT_EQ(result.original_size, bytes.size());
      EXPECT_EQ(result.compressed_size, whole.size());
      EXPECT_EQ(result.pack_method, 3);
      ASSERT_TRUE(out.commit(0644, error)) << error;
    }
    Written w = first_entry(read_file(dir / "archive"));
    EXPECT_EQ(w.header[field::PACK_METHOD], 3);
    EXPECT_EQ(get_le32(&w.header[field::ORIGINAL_SIZE]), bytes.size());
    EXPECT_EQ(get_le32(&w.header[field::ENTRY_CRC]), crc);
    EXPECT_EQ((w.header[field::HEADER_FLAGS] & FLAG_GARBLED) != 0, !c.password.empty());
    if (!c.password.empty()) {
      Unscrambler key;
      key.start(c.password, w.header[field::GARBLE_MODIFIER]);
      key.unscramble_block(w.data.data(), w.data.size());
    }
    EXPECT_TRUE(w.data == whole);
  }
}

TEST(EntryWriter, DataThatDoesNotShrinkIsStoredAsItIs) {
  const std::string bytes = noise(2 * COMPRESS_SEGMENT_BYTES + 5, 1);
  TempDir dir;
  testing::write_file(dir / "noise", bytes);
  EntrySettings settings;
  settings.method = 1;
  {
    ArchiveOutput out;
    std::string error;
    ASSERT_TRUE(out.open(dir / "archive", error));
    SegmentRunner runner(1);
    PackProgress progress(false, 1, bytes.size());
    EntryWriter writer(out, settings, runner, progress);
    EntryResult result;
    ASSERT_TRUE(writer.write({dir / "noise", "noise", false, false, ""}, result, error)) << error;
    EXPECT_EQ(result.pack_method, 0);
    ASSERT_TRUE(out.commit(0644, error));
  }
  Written w = first_entry(read_file(dir / "archive"));
  EXPECT_EQ(w.header[field::PACK_METHOD], 0);
  EXPECT_TRUE(std::string(w.data.begin(), w.data.end()) == bytes);
}

// An entry is stored only when its compressed form would not be smaller: data that does not
// shrink at first is compressed on to its end, on one thread and on several, and kept
// compressed where the whole shrinks.
TEST(EntryWriter, DataThatShrinksAfterAPartThatDoesNotIsCompressed) {
  struct Case {
    const char* label;
    std::string bytes;
    uint8_t method;  // what the entry is stored with
  };
  const std::vector<Case> cases = {
      {"noise, then zeros",
       noise(COMPRESS_SEGMENT_BYTES, 4) + std::string(2 * COMPRESS_SEGMENT_BYTES, '\0'), 1},
      {"zeros, then noise",
       std::string(2 * COMPRESS_SEGMENT_BYTES, '\0') + noise(COMPRESS_SEGMENT_BYTES, 4), 1},
      {"noise, then a little that shrinks",
       noise(3 * COMPRESS_SEGMENT_BYTES, 5) + std::string(30000, 'z'), 1},
      {"noise, then too little that shrinks", noise(3 * COMPRESS_SEGMENT_BYTES, 5) + "zzzzzz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testing::write_file(dir / "input", c.bytes);
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      EntrySettings settings;
      settings.method = 1;
      const std::string archive = dir / ("archive" + std::to_string(threads));
      {
        ArchiveOutput out;
        std::string error;
        ASSERT_TRUE(out.open(archive, error));
        SegmentRunner runner(threads);
        PackProgress progress(false, 1, c.bytes.size());
        EntryWriter writer(out, settings, runner, progress);
        EntryResult result;
        ASSERT_TRUE(writer.write({dir / "input", "input", false, false, ""}, result, error))
            << error;
        EXPECT_EQ(result.pack_method, c.method);
        ASSERT_TRUE(out.commit(0644, error));
      }
      Written w = first_entry(read_file(archive));
      EXPECT_EQ(w.header[field::PACK_METHOD], c.method);
      const std::vector<uint8_t> whole = compress_data(
          reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), settings.method);
      if (c.method == 0) {
        EXPECT_GE(whole.size(), c.bytes.size());
        EXPECT_TRUE(std::string(w.data.begin(), w.data.end()) == c.bytes);
      } else {
        EXPECT_LT(whole.size(), c.bytes.size());
        EXPECT_TRUE(w.data == whole);
      }
    }
  }
}

// Writes entries[0, count) of `entries` from the list on `threads` threads, `spare` segments
// queued beyond one per thread, into `archive`, then `extra` on its own when it has a path;
// `between(k)` runs before entry k is written. Every result goes into `results`; the first
// error ends the run and is returned.
std::string write_list(const std::string& archive, const std::vector<EntryInput>& entries,
                       size_t count, unsigned threads, size_t spare,
                       std::vector<EntryResult>& results, const EntryInput& extra = {},
                       const std::function<void(size_t)>& between = {}) {
  EntrySettings settings;
  settings.method = 3;
  ArchiveOutput out;
  std::string error;
  if (!out.open(archive, error)) return error;
  SegmentRunner runner(threads, spare);
  PackProgress progress(false, entries.size(), 0);
  EntryWriter writer(out, settings, runner, progress);
  results.assign(count + 1, EntryResult{});
  for (size_t k = 0; k < count; ++k) {
    if (between) between(k);
    if (!writer.write(entries, k, results[k], error)) return error;
  }
  if (!extra.host_path.empty() && !writer.write(extra, results[count], error)) return error;
  if (!out.commit(0644, error)) return error;
  return "";
}

// Large files back to back, one stored (noise) while the next one's segments are already
// queued, one whose first segment does not shrink but whose whole does, a small file and a
// folder between them: the same archive at every thread count, each entry with the method of
// one thread.
TEST(EntryWriter, FilesQueuedAheadComeOutInListOrder) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  testing::write_file(dir / "a", far_repeats(2 * COMPRESS_SEGMENT_BYTES + 999));
  testing::write_file(dir / "b", noise(2 * COMPRESS_SEGMENT_BYTES + 5, 7));
  testing::write_file(dir / "c", repeated_line(3000));
  testing::write_file(dir / "d", far_repeats(3 * COMPRESS_SEGMENT_BYTES + 1));
  testing::write_file(dir / "e", noise(COMPRESS_SEGMENT_BYTES + 1, 8) + far_repeats(400000));
  std::vector<EntryInput> entries;
  for (const char* name : {"a", "b", "c", "d", "folder", "e", "d"})
    entries.push_back({dir / name, name, std::string(name) == "folder", false, ""});
  const uint8_t methods[] = {3, 0, 3, 3, 0, 3, 3};
  std::string first;
  struct Run {
    unsigned threads;
    size_t spare;  // segments queued beyond one per thread
  };
  for (const Run& run : {Run{1, 1}, Run{2, 1}, Run{3, 1}, Run{5, 1}, Run{2, 5}, Run{3, 2}}) {
    const std::string label =
        std::to_string(run.threads) + " threads, " + std::to_string(run.spare) + " spare";
    SCOPED_TRACE(label);
    const std::string archive = dir / ("out " + label);
    std::vector<EntryResult> results;
    ASSERT_EQ(write_list(archive, entries, entries.size(), run.threads, run.spare, results), "");
    for (size_t k = 0; k < entries.size(); ++k)
      EXPECT_EQ(results[k].pack_method, methods[k]) << entries[k].stored_name;
    const std::string bytes = read_file(archive);
    if (run.threads == 1) first = bytes;
    EXPECT_EQ(bytes.size(), first.size());
    EXPECT_TRUE(bytes == first);
  }
}

// The file after a large one is opened, and its first segments read, while the large one's
// last segments compress. When it changes size before its turn it is refused under its own
// name; when the list is left for a single entry, what was queued for it is taken first.
TEST(EntryWriter, AFileOpenedAheadIsCheckedOnItsTurn) {
  TempDir dir;
  const std::string big = far_repeats(10 * COMPRESS_SEGMENT_BYTES);
  testing::write_file(dir / "single", repeated_line(5000));
  struct Case {
    const char* label;
    std::function<void(const std::string&)> change;  // what happens to the second file
    std::string message;                             // the run's error, "" for none
  };
  const std::vector<Case> cases = {
      {"shrinks",
       [](const std::string& path) {
         ASSERT_EQ(truncate(path.c_str(), 3 * COMPRESS_SEGMENT_BYTES), 0);
       },
       ": changed size while it was read"},
      {"grows", [&big](const std::string& path) { testing::write_file(path, big + "more"); },
       ": changed size while it was read"},
      {"left for a single entry", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::write_file(dir / "first", far_repeats(2 * COMPRESS_SEGMENT_BYTES + 999));
    testing::write_file(dir / "second", big);
    const std::vector<EntryInput> entries = {{dir / "first", "first", false, false, ""},
                                             {dir / "second", "second", false, false, ""}};
    std::vector<EntryResult> results;
    if (c.change) {
      std::string error = write_list(dir / "out", entries, 2, 2, 1, results, {}, [&](size_t k) {
        if (k == 1) c.change(dir / "second");
      });
      EXPECT_EQ(error, dir / "second" + c.message);
      EXPECT_EQ(results[0].pack_method, 3);
      continue;
    }
    // The first entry from the list, then one on its own: the bytes of one thread.
    const EntryInput single{dir / "single", "single", false, false, ""};
    ASSERT_EQ(write_list(dir / "threads", entries, 1, 4, 3, results, single), "");
    ASSERT_EQ(write_list(dir / "one", entries, 1, 1, 1, results, single), "");
    EXPECT_EQ(results[1].pack_method, 3);
    EXPECT_TRUE(read_file(dir / "threads") == read_file(dir / "one"));
  }
}

}  // namespace
}  // namespace roriza
