// Whole runs over damaged self-extractors: the bytes are patched after the archive was written,
// since only raw bytes show a false mark, a flipped bit or a truncated file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::archive_intro;
using testing::banner;
using testing::make_self_extractor;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;

// Packed two-second date format: the high half 0x1F09 is 1995-08-09 and the low half 0x75F6 is
// 14:47:44, the time expected in the intro below. Change both together.
constexpr uint32_t ARCHIVE_DATE = 0x1F0975F6;

struct Layout {
  std::vector<uint8_t> bytes;
  size_t first_local = 0;  // offset of the first local header block in the archive
};

Layout sample() {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.comment = "Comment\n";
  main.date_time = ARCHIVE_DATE;
  // Long enough that a cut 500 bytes past the start of the first local header lands in A.TXT's
  // data and not in a later block.
  std::string data(1000, 'x');
  Layout layout;
  layout.bytes = write_archive(main, {stored_entry("A.TXT", {data.begin(), data.end()}),
                                      stored_entry("B.TXT", {data.begin(), data.end()})});
  // Serialising the same main header alone gives its length, which is where the first local header
  // begins. This holds only while both calls use identical fields.
  std::vector<uint8_t> main_only;
  append_header_block(main_only, basic_header_bytes(main));
  layout.first_local = main_only.size();
  return layout;
}

TEST(DamagedArchive, EveryDamageEndsWithItsMessage) {
  Layout base = sample();
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::string after_intro;  // empty: the failure comes before the banner was printed
    std::string message;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> a = base.bytes;
    // The mark stays intact and one bit changes behind it, so the failure is a data error and not
    // a missing mark.
    a[base.first_local + 10] ^= 0x08;
    cases.push_back({"flipped bit in a local header", a, "Comment\n", "Header data error"});
  }
  {
    std::vector<uint8_t> a = base.bytes;
    a[12] ^= 0x01;
    cases.push_back({"flipped bit in the main header", a, "", "Header data error"});
  }
  {
    std::vector<uint8_t> a = base.bytes;
    a[0] = 0x61;
    cases.push_back({"no mark where the archive begins", a, "", "Bad archive header"});
  }
  {
    std::vector<uint8_t> a = base.bytes;
    // The main header is still whole, so its comment is printed before the failure.
    a[base.first_local] = 0;
    cases.push_back({"no mark on a local header", a, "Comment\n", "Bad archive header"});
  }
  {
    std::vector<uint8_t> a(base.bytes.begin(), base.bytes.begin() + base.first_local + 500);
    cases.push_back(
        {"file ends inside entry data", a, "Comment\n", "Can't read file!  Damaged file?"});
  }
  {
    std::vector<uint8_t> a(base.bytes.begin(), base.bytes.begin() + 20);
    cases.push_back({"file ends inside the main header", a, "", "Can't read file!  Damaged file?"});
  }
  {
    // The mark is present, but a header size of zero follows it, which cannot serve as a main
    // header.
    std::vector<uint8_t> a = {0x60, 0xEA, 0, 0};
    cases.push_back({"end marker as the main header", a, "", "Bad archive header"});
  }
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = make_self_extractor(dir / "setup", c.archive);
    RunSpec request;
    request.args = {"-l", "NONE"};
    request.cwd = dir.path();
    testing::RunResult r = run_program(path, request);
    // An empty after_intro selects the shorter start: without a readable main header there is no
    // archive date or comment to show.
    std::string start =
        c.after_intro.empty()
            ? banner(path) + "Processing archive: " + testing::shown_path(path) + "\n"
            : archive_intro(path, "1995-08-09 14:47:44") + c.after_intro;
    // Comparing the whole output also proves that nothing else was printed before or after the
    // message.
    EXPECT_EQ(r.out, start + "\n" + c.message + "\n") << c.what;
    EXPECT_EQ(r.exit_code, 1) << c.what;
  }
}

}  // namespace
}  // namespace roriza
