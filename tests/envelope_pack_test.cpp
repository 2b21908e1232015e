// roriza-pack --secure: every option set gives a file that the self-extractor built in the same
// tree and the packer's own -t and -l accept as sealed by its signer; the record is the one the
// library sealer makes for the final bytes; a changed file and a text over the limit are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "archive/format.h"
#include "envelope/envelope_sealer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string VALID = "*** Verifying ZEP-SECURITY envelope ... Valid envelope!\n";

std::string signer_line(const std::string& text) {
  return "\n*** Valid ZEP-SECURITY envelope signature:\n*** " + text + "\n";
}

RunResult run_in(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd) {
  return testing::run_program_in(program, args, cwd);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A folder with a small text, data over one compression segment, data that does not shrink and
// an empty folder.
void make_inputs(const TempDir& dir) {
  mkdir((dir / "data").c_str(), 0755);
  mkdir((dir / "data/empty").c_str(), 0755);
  write_file(dir / "data/readme.txt", std::string("sealed files\n"));
  std::string big;
  uint32_t seed = 7;
  while (big.size() < 300000) {
    seed = seed * 1103515245u + 12345u;
    big += "word" + std::to_string((seed >> 16) % 50) + " ";
  }
  write_file(dir / "data/big.txt", big);
  // Data that does not shrink: written compressed, then cut back and stored.
  std::string noise(70000, '\0');
  for (char& c : noise) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  write_file(dir / "data/noise.bin", noise);
  write_file(dir / "pw", std::string("secret\n"));
}

TEST(EnvelopePack, EveryOptionSetIsSealedAndCheckedByBothPrograms) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> sfx_args;  // empty: an archive without the module
  };
  const Case cases[] = {
      {{}, {"-t", "-i"}},
      {{"--method=0"}, {"-t", "-i"}},
      {{"--method=3", "--no-paths"}, {"-t", "-i"}},
      {{"--password-file=pw"}, {"-t", "-i", "-gsecret"}},
      {{"--comment=Hello", "--command-line=-t -i"}, {}},
      {{"--text=*.txt", "--entry-comment=data/readme.txt=the readme"}, {"-t", "-i"}},
      {{"--threads=4", "--method=2"}, {"-t", "-i"}},
      {{"--archive-only"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    TempDir dir;
    make_inputs(dir);
    const std::string signer = "Signer of case " + std::to_string(++n);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--quiet", "--secure=" + signer, "out", "data"});
    SCOPED_TRACE(signer);
    RunResult packed = run_in(RORIZA_PACK_BIN, args, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;

    const bool archive_only = c.options.size() == 1 && c.options[0] == "--archive-only";
    if (!archive_only) {
      RunResult r = run_in(dir / "out", c.sfx_args, dir.path());
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_NE(r.out.find(VALID), std::string::npos) << r.out;
      EXPECT_TRUE(ends_with(r.out, signer_line(signer))) << r.out;
    }
    for (const char* mode : {"-t", "-l"}) {
      std::vector<std::string> check = {mode, "out"};
      if (c.options.size() == 1 && c.options[0] == "--password-file=pw")
        check.insert(check.begin(), "--password-file=pw");
      RunResult r = run_in(RORIZA_PACK_BIN, check, dir.path());
      EXPECT_EQ(r.exit_code, 0) << mode << r.out << r.err;
      EXPECT_NE(r.out.find(VALID), std::string::npos) << mode << r.out;
      EXPECT_TRUE(ends_with(r.out, signer_line(signer))) << mode << r.out;
    }
  }
}

// The digest fed while writing is the digest of the final bytes: the record is the one the
// sealer makes for the whole file in front of it, and the main header names it.
TEST(EnvelopePack, RecordAndMainHeaderMatchTheFinalBytes) {
  for (bool archive_only : {false, true}) {
    TempDir dir;
    make_inputs(dir);
    std::vector<std::string> args = {"--quiet", "--secure=ACME", "out", "data"};
    if (archive_only) args.insert(args.begin(), "--archive-only");
    ASSERT_EQ(run_in(RORIZA_PACK_BIN, args, dir.path()).exit_code, 0);
    const std::string bytes = read_file(dir / "out");
    ASSERT_GT(bytes.size(), ENVELOPE_SIZE);
    const size_t position = bytes.size() - ENVELOPE_SIZE;
    const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
    EnvelopeRecord expected = seal_bytes(file, position, "ACME");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file + position)) << archive_only;

    const size_t main_at = archive_only ? 0 : testing::module_image().size();
    ASSERT_EQ(get_le16(file + main_at), HEADER_MARK);
    const uint8_t* basic = file + main_at + 4;
    EXPECT_TRUE(basic[field::HEADER_FLAGS] & FLAG_SECURED);
    EXPECT_EQ(get_le32(basic + field::ENTRY_CRC), position);
    EXPECT_EQ(get_le32(basic + field::ORIGINAL_SIZE), position - main_at);
    EXPECT_EQ(get_le16(basic + field::FILE_ATTRIBUTES), ENVELOPE_SIZE);
  }
}

TEST(EnvelopePack, ChangedFileIsRefusedByTheChecker) {
  TempDir dir;
  make_inputs(dir);
  ASSERT_EQ(
      run_in(RORIZA_PACK_BIN, {"--quiet", "--secure=ACME", "out", "data"}, dir.path()).exit_code,
      0);
  std::string bytes = read_file(dir / "out");
  bytes[bytes.size() - ENVELOPE_SIZE - 20] ^= 0x01;  // entry data
  write_file(dir / "out", bytes);
  for (const char* mode : {"-t", "-l"}) {
    RunResult r = run_in(RORIZA_PACK_BIN, {mode, "out"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << mode;
    EXPECT_TRUE(ends_with(r.out,
                          "*** Verifying ZEP-SECURITY envelope ... \n\n"
                          "*** Damaged ZEP-SECURED archive!\n"))
        << mode << r.out;
    EXPECT_EQ(r.out.find("Testing"), std::string::npos) << mode;
  }
}

TEST(EnvelopePack, SignerTextLimit) {
  struct Case {
    size_t length;
    int exit_code;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{76, 0}, Case{77, 2}, Case{200, 2}}) {
    TempDir dir;
    make_inputs(dir);
    const std::string text(c.length, 'S');
    RunResult r =
        run_in(RORIZA_PACK_BIN, {"--quiet", "--secure=" + text, "out", "data"}, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.length;
    if (c.exit_code == 0) {
      RunResult t = run_in(dir / "out", {"-t", "-i"}, dir.path());
      EXPECT_TRUE(ends_with(t.out, signer_line(text))) << c.length;
    } else {
      EXPECT_NE(r.err.find("--secure: the signer text has " + std::to_string(c.length) +
                           " bytes; the envelope holds at most 76"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(testing::path_exists(dir / "out"));
    }
  }
}

}  // namespace
}  // namespace roriza
