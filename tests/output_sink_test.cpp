// The sink: the CRC-32 is always over the bytes as they arrive, the file receives them as the
// entry type and host say (bit 7 cleared only for text from other hosts), nothing is written
// without a file, and a failed write is reported.
#include "extract/output_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "archive/crc32.h"
#include "pack/archive_writer.h"
#include "program_runner.h"
#include "run/run_state.h"

namespace roriza {
namespace {

// Tests how entry bytes reach an output file, and how that file is opened, completed or dropped.
// The sink tests build a run here, attach a descriptor if they need one, then call start_entry,
// write_output_block and finish_output in that order before closing it. The OutputState tests
// leave the sink out and write straight to the descriptor, so they show just what happens to the
// file under its final name.
std::unique_ptr<RunState> quiet_run(uint16_t type, uint8_t host) {
  build_crc_table();
  auto run = std::make_unique<RunState>();
  run->header.entry_type = type;
  run->header.host_system = host;
  run->progress.no_indicator = true;
  // The pointer leads back into the same RunState. The run lives on the heap, so the address stays
  // good when the unique_ptr is returned.
  run->progress.header = &run->header;
  return run;
}

TEST(OutputSink, FileBytesAndCrcByEntryType) {
  const std::string stored = "pla\xefn\n\x80\xff text\r\n";
  // The length is given because clearing bit 7 turns 0x80 into a zero byte, which would end a
  // plain C string early. Likewise 0xEF becomes 0x6F, the letter o, and 0xFF becomes 0x7F.
  const std::string cleared("plaon\n\x00\x7f text\r\n", 15);
  struct Case {
    const char* label;
    uint16_t type;
    uint8_t host;
    std::string written;
  } cases[] = {
      {"binary, DOS", TYPE_BINARY, HOST_MSDOS, stored},
      {"binary, other host", TYPE_BINARY, HOST_UNIX, stored},
      {"text, DOS", TYPE_TEXT, HOST_MSDOS, stored},
      {"text, other host", TYPE_TEXT, HOST_UNIX, cleared},
      {"odd type, other host", 5, HOST_UNIX, stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    auto run = quiet_run(c.type, c.host);
    run->output.output_fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(run->output.output_fd, 0);
    OutputSink sink(run->output, run->header, run->progress);
    sink.start_entry();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    // The 15 bytes arrive as blocks of 5, 0 and 10: the CRC must carry on from block to block, and
    // an empty block must succeed without changing anything.
    EXPECT_TRUE(sink.write_output_block(bytes, 5));
    EXPECT_TRUE(sink.write_output_block(bytes + 5, 0));
    EXPECT_TRUE(sink.write_output_block(bytes + 5, stored.size() - 5));
    EXPECT_TRUE(sink.finish_output());
    close(run->output.output_fd);
    // The register holds the CRC before its final inversion, hence the ~. It is compared with the
    // stored bytes even where the file received cleared ones.
    EXPECT_EQ(~sink.crc_register(), crc32_of(bytes, stored.size()));
    EXPECT_EQ(testing::read_file(dir / "out"), c.written);
  }
}

TEST(OutputSink, WithoutAFileOnlyTheCrc) {
  auto run = quiet_run(TYPE_TEXT, HOST_UNIX);
  OutputSink sink(run->output, run->header, run->progress);
  sink.start_entry();
  const uint8_t data[] = {0x80, 0x41, 0xFF};
  EXPECT_TRUE(sink.write_output_block(data, sizeof data));
  EXPECT_EQ(~sink.crc_register(), crc32_of(data, sizeof data));
  // A new entry sets the register back to all ones, so nothing of the previous entry's CRC is
  // carried over.
  sink.start_entry();
  EXPECT_EQ(sink.crc_register(), 0xFFFFFFFFu);
}

TEST(OutputSink, FailedWriteIsReported) {
  for (uint16_t type : {TYPE_BINARY, TYPE_TEXT}) {
    auto run = quiet_run(type, HOST_UNIX);
    // On Linux this device opens normally, but writes to it fail as if the disk were full.
    run->output.output_fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(run->output.output_fd, 0);
    OutputSink sink(run->output, run->header, run->progress);
    sink.start_entry();
    const uint8_t data[100] = {};
    // Written in the background, the failure may come out only when the file is finished.
    EXPECT_FALSE(sink.write_output_block(data, sizeof data) && sink.finish_output()) << type;
    close(run->output.output_fd);
  }
}

// The odd types listed open as text and the even ones as binary. This is a wider rule than the
// clearing of bit 7: type 5 opens with "w", yet its bytes are written unchanged.
TEST(OutputSink, OpenModes) {
  struct Case {
    uint16_t type;
    const char* mode;
  } cases[] = {{0, "wb"}, {1, "w"}, {4, "wb"}, {5, "w"}, {6, "wb"}, {7, "w"}};
  for (const Case& c : cases) EXPECT_STREQ(output_open_mode(c.type), c.mode) << c.type;
}

TEST(OutputState, OldFileStaysUntilTheNewOneIsComplete) {
  testing::TempDir dir;
  std::string name = dir.path() + "\\F.TXT";
  testing::write_file(dir / "F.TXT", "old");
  OutputState output;
  ASSERT_TRUE(open_output_file(output, name));
  ASSERT_EQ(write(output.output_fd, "new data", 8), 8);
  EXPECT_EQ(testing::read_file(dir / "F.TXT"), "old");
  discard_partial_output(output);
  // Dropping the unfinished output leaves the old file as it was and empties output_name, so the
  // same OutputState can be opened again.
  EXPECT_EQ(testing::read_file(dir / "F.TXT"), "old");
  EXPECT_TRUE(output.output_name.empty());

  ASSERT_TRUE(open_output_file(output, name));
  ASSERT_EQ(write(output.output_fd, "new data", 8), 8);
  EXPECT_TRUE(complete_output_file(output));
  discard_partial_output(output);  // a complete file is no longer the clean-up's
  EXPECT_EQ(testing::read_file(dir / "F.TXT"), "new data");
}

TEST(OutputState, PathsThatCannotBeOpened) {
  testing::TempDir dir;
  mkdir((dir / "D").c_str(), 0755);
  testing::write_file(dir / "RO", "kept");
  chmod((dir / "RO").c_str(), 0444);  // read-only, also for a program run by root
  OutputState output;
  // In turn: a directory, a file in a missing folder, a read-only file, and a name of 300
  // characters, beyond the usual limit of 255. All share one OutputState, so each refusal must
  // leave it with no name and a descriptor of -1.
  for (const std::string& name : {dir.path() + "\\D", dir.path() + "\\NONE\\F", dir.path() + "\\RO",
                                  dir.path() + "\\" + std::string(300, 'N')}) {
    EXPECT_FALSE(open_output_file(output, name)) << name;
    EXPECT_TRUE(output.output_name.empty());
    EXPECT_EQ(output.output_fd, -1);
  }
  EXPECT_EQ(testing::read_file(dir / "RO"), "kept");
}

}  // namespace
}  // namespace roriza
