// What the Windows module does as Windows means it, run under Wine (the windows: cases; with any
// other module these skip): the DOS attributes as Windows attributes, a batch file as the setup
// program with arguments no character of which the command interpreter reads as a command, the
// temporary folder of an installer removed with all in it, and a self-extractor signed with
// Authenticode that still finds, reads and checks its archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "program_runner.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::run_program;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

// Runs a program of Wine's own (cmd, attrib) in `folder`.
RunResult run_under_wine(std::vector<std::string> args, const std::string& folder) {
  RunSpec request;
  request.args = std::move(args);
  request.cwd = folder;
  return run_program(std::getenv("RORIZA_TEST_EMULATOR"), request);
}

// The attribute letters `attrib` shows for a file: its columns before the path. Wine's attrib,
// started while many programs start, now and then prints nothing at all: it is asked again.
std::string attribute_letters(const std::string& folder, const std::string& name) {
  std::string shown;
  for (int attempt = 0; attempt < 3 && shown.find(':') == std::string::npos; ++attempt)
    shown = run_under_wine({"cmd", "/c", "attrib", name}, folder).out;
  size_t drive = shown.find(':');
  EXPECT_NE(drive, std::string::npos) << "attrib shows nothing of " << name;
  std::string letters;
  for (char c : shown.substr(0, drive == std::string::npos ? 0 : drive - 1))
    if (c != ' ') letters += c;
  return letters;
}

TEST(WindowsModule, DosAttributesBecomeWindowsAttributes) {
  SKIP_UNLESS_WINDOWS_MODULE();
  struct Case {
    const char* name;
    uint16_t attributes;
    const char* letters;  // as attrib shows them
  } cases[] = {
      // Wine shows every file with the archive attribute, set or not.
      {"PLAIN.TXT", 0, "A"},
      {"ARCHIVE.TXT", ATTR_ARCHIVE, "A"},
      {"READONLY.TXT", ATTR_READ_ONLY, "AR"},
      {"HIDDEN.TXT", ATTR_HIDDEN | ATTR_ARCHIVE, "AH"},
      {"SYSTEM.TXT", ATTR_SYSTEM, "AS"},
      {"ALL.TXT", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "ASHR"},
  };
  std::vector<ArchiveEntry> entries;
  for (const Case& c : cases) {
    entries.push_back(entry(c.name, c.name));
    entries.back().fields.file_attributes = c.attributes;
  }
  Sfx sfx(archive(entries));
  RunResult r = sfx.run({"-y"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file(sfx.at(c.name)), c.name);
    // attrib's column order: A, S, H, R.
    EXPECT_EQ(attribute_letters(sfx.run_dir, c.name), c.letters);
  }
}

// Stored names that are valid UTF-8 are made as those characters; other bytes are letters of
// code page 437, the DOS code page, and are made as those (Wine keeps names as UTF-8 here).
TEST(WindowsModule, NamesAreUtf8OrCodePage437) {
  SKIP_UNLESS_WINDOWS_MODULE();
  Sfx sfx(archive({entry("\xC3\xA9t\xC3\xA9.txt", "utf-8"), entry("CAF\x82.TXT", "dos"),
                   entry("\x9A\x81"
                         "BER\\\xE1.TXT",
                         "dos folder")}));
  RunResult r = sfx.run({"-y"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(sfx.at("\xC3\xA9t\xC3\xA9.txt")), "utf-8");
  EXPECT_EQ(read_file(sfx.at("CAF\xC3\xA9.TXT")), "dos");  // é
  EXPECT_EQ(read_file(sfx.at("\xC3\x9C\xC3\xBC"
                             "BER/\xC3\x9F.TXT")),
            "dos folder");  // Üü, ß
  // Found again under their stored bytes: listed, tested and extracted once more over them.
  RunResult again = sfx.run({"-o", "-y"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(names_in(sfx.run_dir).size(), 3u);
}

// A target folder with a drive is a folder of that drive: under Wine, C: is the prefix's
// drive_c, while the current drive Z: is the root of this file system.
TEST(WindowsModule, TargetFolderOnAnotherDrive) {
  SKIP_UNLESS_WINDOWS_MODULE();
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "no Wine prefix named";
  const std::string name = "roriza-drive-" + std::to_string(getpid());
  const std::string on_c = std::string(prefix) + "/drive_c/" + name;
  ASSERT_EQ(mkdir(on_c.c_str(), 0755), 0);
  Sfx sfx(archive({entry("SUB\\A.TXT", "on drive C")}));
  for (const std::string& target : {"C:\\" + name + "\\", "c:/" + name + "/"}) {
    SCOPED_TRACE(target);
    RunResult r = sfx.run({"-x", "-y", target});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(on_c + "/SUB/A.TXT"), "on drive C");
    EXPECT_FALSE(testing::path_exists("/" + name));
    std::filesystem::remove_all(on_c + "/SUB");
  }
  std::filesystem::remove_all(on_c);
}

// Names that Windows gives a meaning of their own are refused as names leading outside the
// target are, counted, and the run goes on; names that only resemble them are written.
TEST(WindowsModule, ReservedNamesAreRefusedAndTheRunGoesOn) {
  SKIP_UNLESS_WINDOWS_MODULE();
  const std::vector<std::string> refused = {"CON",   "aux.txt", "LPT1.LOG",    "DIR\\NUL\\A.TXT",
                                            "NAME.", "NAME ",   "A.TXT:stream"};
  const std::vector<std::string> written = {"CONSOLE.TXT", "COM0", "NULL.TXT"};
  std::vector<ArchiveEntry> entries;
  for (const std::string& name : refused) entries.push_back(entry(name, "refused"));
  for (const std::string& name : written) entries.push_back(entry(name, name));
  Sfx sfx(archive(entries));
  RunResult r = sfx.run({"-y"});
  std::string expected = sfx.intro();
  for (const std::string& name : refused)
    expected += name + " leads outside the target directory, Skipped " + name + "\n";
  for (const std::string& name : written)
    expected += "Extracting " + name + ", " + one_block() + "OK   \n";
  EXPECT_EQ(r.out, expected + summary(3) + errors(7));
  EXPECT_EQ(r.exit_code, 1);
  for (const std::string& name : written) EXPECT_EQ(read_file(sfx.at(name)), name);
  EXPECT_EQ(names_in(sfx.run_dir), (std::vector<std::string>{"COM0", "CONSOLE.TXT", "NULL.TXT"}));
}

// A batch file as the setup program: the command interpreter runs it, and each argument reaches
// it whole, inside its quotes, however many of its characters the interpreter would otherwise
// read as a command separator, a pipe, an escape or a redirection. A quote inside an argument
// arrives doubled: the only form in which the interpreter keeps the quoting. (A % cannot be
// shown here: Wine's interpreter expands variables again in what %1 brings into a batch line,
// which the Windows one does not; WindowsCommandLine.BatchArgumentsAreQuotedWhole checks its form.)
TEST(WindowsModule, BatchSetupGetsItsArgumentsUnread) {
  SKIP_UNLESS_WINDOWS_MODULE();
  TempDir dir;
  write_file(dir / "install.cmd",
             "@echo off\r\n"
             "echo [%1]>>args.txt\r\n"
             "echo [%2]>>args.txt\r\n"
             "echo [%3]>>args.txt\r\n"
             "echo [%4]>>args.txt\r\n"
             "echo [%5]>>args.txt\r\n"
             "echo [%6]>>args.txt\r\n"
             "exit /b 7\r\n");
  RunSpec pack;
  pack.args = {"-q", "--stub=" + testing::module_path(),
               "--setup=install.cmd 'a&b' 'p|q' 'x\"y' 'e^r' 'c > d' 'f)(g'", "setup.exe",
               "install.cmd"};
  pack.cwd = dir.path();
  RunResult packed = run_program(RORIZA_PACK_BIN, pack);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  mkdir((dir / "run").c_str(), 0755);
  RunSpec request;
  request.args = {"-y"};
  request.cwd = dir / "run";
  RunResult r = run_program(dir / "setup.exe", request);
  EXPECT_EQ(r.exit_code, 7) << r.out;
  EXPECT_EQ(read_file(dir / "run/args.txt"),
            "[\"a&b\"]\r\n[\"p|q\"]\r\n[\"x\"\"y\"]\r\n[\"e^r\"]\r\n[\"c > d\"]\r\n[\"f)(g\"]\r\n");
  // Nothing was run, nor written, by a piece of an argument.
  EXPECT_FALSE(testing::path_exists(dir / "run/b"));
  EXPECT_FALSE(testing::path_exists(dir / "run/d"));
  EXPECT_FALSE(testing::path_exists(dir / "run/q"));
}

// Signing appends the certificate table behind the archive and writes two fields of the PE
// header: the self-extractor still finds and reads its archive, a sealed one still has a valid
// envelope, and osslsigncode verifies the signature.
TEST(WindowsModule, SignedSelfExtractorStillReadsItsArchive) {
  SKIP_UNLESS_WINDOWS_MODULE();
  TempDir dir;
  if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=RORIZA-test "
                   "-keyout '" +
                   dir / "key.pem" + "' -out '" + dir / "cert.pem" + "' >/dev/null 2>&1")
                      .c_str()) != 0 ||
      std::system("command -v osslsigncode >/dev/null") != 0)
    GTEST_SKIP() << "no openssl or osslsigncode";
  write_file(dir / "a.txt", "signed and sealed\n");
  for (bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "plain");
    RunSpec pack;
    pack.args = {"-q", "--stub=" + testing::module_path(), "plain.exe", "a.txt"};
    if (sealed) pack.args.insert(pack.args.begin() + 1, "--secure=ACME Software");
    pack.cwd = dir.path();
    ASSERT_EQ(run_program(RORIZA_PACK_BIN, pack).exit_code, 0);
    std::string sign = "cd '" + dir.path() +
                       "' && rm -f signed.exe && osslsigncode sign -certs cert.pem -key key.pem "
                       "-n RORIZA -in plain.exe -out signed.exe >/dev/null";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    std::string verify = "cd '" + dir.path() +
                         "' && osslsigncode verify -CAfile cert.pem signed.exe >verify.txt 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << read_file(dir / "verify.txt");
    EXPECT_NE(read_file(dir / "verify.txt").find("Signature verification: ok"), std::string::npos);
    EXPECT_GT(read_file(dir / "signed.exe").size(), read_file(dir / "plain.exe").size());

    RunSpec test;
    test.args = {"-t"};
    test.cwd = dir.path();
    RunResult r = run_program(dir / "signed.exe", test);
    if (sealed) {
      EXPECT_NE(r.out.find("\n*** Verifying ZEP-SECURITY envelope ... Valid envelope!\nTesting "
                           "a.txt\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 77),
                "     1 file(s)\n\n*** Valid ZEP-SECURITY envelope signature:\n*** ACME "
                "Software\n");
    } else {
      EXPECT_NE(r.out.find("\nTesting a.txt\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 15), "     1 file(s)\n");
    }
    EXPECT_EQ(r.exit_code, 0);
    // The packer reads it as well.
    RunSpec examine;
    examine.args = {"-t", dir / "signed.exe"};
    RunResult p = run_program(RORIZA_PACK_BIN, examine);
    EXPECT_EQ(p.exit_code, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("Testing a.txt"), std::string::npos) << p.out;
  }
}

// The temporary folder of an installer is removed with everything in it once its setup program
// ended: what the run extracted (a read-only file in a folder among it) and what the setup
// program made there (a folder in a folder, a file it made read-only). The setup program, a
// batch file, tells where the folder was in a file outside it.
TEST(WindowsModule, TemporaryFolderIsRemovedWithWhatTheSetupMadeInIt) {
  SKIP_UNLESS_WINDOWS_MODULE();
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "no Wine prefix named";
  TempDir dir;
  const std::string told = testing::shown_path(dir / "where.txt");
  write_file(dir / "install.cmd",
             "@echo off\r\n"
             "cd>\"" +
                 told +
                 "\"\r\n"
                 "type SUB\\READONLY.TXT>>\"" +
                 told +
                 "\"\r\n"
                 "mkdir MADE\\DEEPER\r\n"
                 "echo made>MADE\\DEEPER\\KEPT.TXT\r\n"
                 "attrib +r MADE\\DEEPER\\KEPT.TXT\r\n"
                 "exit /b 0\r\n");
  mkdir((dir / "SUB").c_str(), 0755);
  write_file(dir / "SUB/READONLY.TXT", "stored read-only\r\n");
  chmod((dir / "SUB/READONLY.TXT").c_str(), 0444);
  RunSpec pack;
  pack.args = {"-q",
               "--stub=" + testing::module_path(),
               "--setup=install.cmd",
               "--temporary",
               "setup.exe",
               "install.cmd",
               "SUB"};
  pack.cwd = dir.path();
  RunResult packed = run_program(RORIZA_PACK_BIN, pack);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  mkdir((dir / "run").c_str(), 0755);
  RunSpec request;
  request.args = {"-y"};
  request.cwd = dir / "run";
  RunResult r = run_program(dir / "setup.exe", request);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The folder the setup program ran in, as Windows names it, then as a path of this system.
  std::string where = read_file(dir / "where.txt");
  size_t line_end = where.find("\r\n");
  ASSERT_NE(line_end, std::string::npos) << where;
  EXPECT_EQ(where.substr(line_end + 2), "stored read-only\r\n");
  std::string folder = where.substr(0, line_end);
  ASSERT_GT(folder.size(), 3u);
  ASSERT_EQ(folder.substr(1, 2), ":\\") << folder;
  EXPECT_NE(folder.find("roriza-"), std::string::npos) << folder;
  std::string local = folder.substr(3);
  for (char& c : local)
    if (c == '\\') c = '/';
  char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
  local = (drive == 'Z' ? "/" : std::string(prefix) + "/drive_c/") + local;
  EXPECT_FALSE(testing::path_exists(local)) << local;
  EXPECT_TRUE(testing::path_exists(local.substr(0, local.find_last_of('/')))) << local;
  EXPECT_TRUE(names_in(dir / "run").empty());
}

}  // namespace
}  // namespace roriza
