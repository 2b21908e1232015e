// The machine a self-extractor is made for: --target picks the module of that machine beside
// the packer, --stub any file instead, and a module of the wrong machine is refused before any
// output is made.
#include "pack/pack_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

TEST(PackTarget, ModuleNamesOfTheMachines) {
  ASSERT_FALSE(own_machine().empty());
  const std::string other = own_machine() == "x86_64" ? "aarch64" : "x86_64";
  EXPECT_EQ(module_name_for(""), "roriza");
  EXPECT_EQ(module_name_for(own_machine()), "roriza");
  EXPECT_EQ(module_name_for(other), "roriza-" + other);
  EXPECT_TRUE(known_machine("x86_64"));
  EXPECT_TRUE(known_machine("aarch64"));
  EXPECT_FALSE(known_machine("i386"));
  // The names that say the system too; the Linux ones name the same modules as the short ones.
  EXPECT_EQ(module_name_for(own_machine() + "-linux"), "roriza");
  EXPECT_EQ(module_name_for(other + "-linux"), "roriza-" + other);
  EXPECT_EQ(module_name_for("x86_64-windows"), "roriza-x86_64-windows.exe");
  EXPECT_TRUE(is_windows_machine("x86_64-windows"));
  EXPECT_FALSE(is_windows_machine("x86_64-linux"));
  EXPECT_FALSE(known_machine("aarch64-windows"));
}

// A colon is a byte of a name on the machines of today's modules; where a machine's file system
// reads it as the start of a data stream, as Windows does, the name is refused and the message
// says so.
TEST(PackTarget, NamesWithAColonFitEveryMachineWhoseFileSystemTakesThem) {
  const std::vector<std::string> names = {"man3/XML::LibXML.3pm", "notes/10:30 notes.txt",
                                          "plain/name.txt"};
  for (const char* machine : {"x86_64", "aarch64"}) {
    const MachineDescription* described = machine_description(machine);
    ASSERT_NE(described, nullptr) << machine;
    for (const std::string& name : names) {
      std::string error;
      EXPECT_TRUE(name_fits_machine(name, *described, error)) << machine << " " << error;
    }
  }
  EXPECT_EQ(machine_description("i386"), nullptr);

  const MachineDescription streams = {"windows", 0, true};
  const MachineDescription* windows = machine_description("x86_64-windows");
  ASSERT_NE(windows, nullptr);
  for (const MachineDescription* described : {&streams, windows}) {
    for (const std::string& name : names) {
      std::string error;
      const bool colon = name.find(':') != std::string::npos;
      EXPECT_EQ(name_fits_machine(name, *described, error), !colon) << name;
      EXPECT_EQ(error, colon ? std::string("the name holds a colon, which the file system of the "
                                           "self-extractor for ") +
                                   described->name +
                                   " reads as the start of a data stream: the file would not be "
                                   "written under its name"
                             : "");
    }
  }
}

// The other names the Windows module refuses (devices, a part ending in a dot or a space) are
// refused for it, each with its reason, and taken for the others.
TEST(PackTarget, NamesWindowsGivesAMeaningOfItsOwnAreRefusedForItOnly) {
  const MachineDescription* windows = machine_description("x86_64-windows");
  const MachineDescription* on_linux = machine_description("x86_64");
  ASSERT_NE(windows, nullptr);
  ASSERT_NE(on_linux, nullptr);
  const std::string device =
      " is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) to the file system of "
      "the self-extractor for x86_64-windows: the file would not be written under its name";
  const std::string dropped =
      " ends in a dot or a space, which the file system of the self-extractor for "
      "x86_64-windows drops: the file would not be written under its name";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/con", "\"con\"" + device},      {"AUX.txt", "\"AUX.txt\"" + device},
      {"ports/lpt9/x", "\"lpt9\"" + device}, {"notes/draft.", "\"draft.\"" + dropped},
      {"old /x", "\"old \"" + dropped},      {"console/com10.txt/..x/lpt.c", ""},
  };
  for (const auto& [name, refusal] : cases) {
    std::string error;
    EXPECT_EQ(name_fits_machine(name, *windows, error), refusal.empty()) << name;
    EXPECT_EQ(error, refusal);
    EXPECT_TRUE(name_fits_machine(name, *on_linux, error)) << name;
  }
}

// The packer refuses a colon for a Windows self-extractor, named by --target or by a --stub
// that is a Windows module, before it writes anything; for Linux ones it stores it.
TEST(PackTarget, AColonIsRefusedForAWindowsSelfExtractorOnly) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "man").c_str(), 0755), 0);
  write_file(dir / "man/XML::LibXML.3pm", "perl");
  const std::string refusal =
      "roriza-pack: man/XML::LibXML.3pm: the name holds a colon, which the file system of the "
      "self-extractor for x86_64-windows reads as the start of a data stream: the file would not "
      "be written under its name\n";
  struct Case {
    std::vector<std::string> choice;
    std::string err;  // empty: packed
  };
  std::vector<Case> cases = {{{"--target=x86_64-windows"}, refusal}, {{}, ""}};
#ifdef RORIZA_WINDOWS_BIN
  cases.push_back({{"--stub", RORIZA_WINDOWS_BIN}, refusal});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.empty() ? "default" : c.choice.back());
    RunSpec request;
    request.args = c.choice;
    request.args.insert(request.args.end(), {"-q", "setup", "man"});
    request.cwd = dir.path();
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
    struct stat made;
    EXPECT_EQ(stat((dir / "setup").c_str(), &made) == 0, c.err.empty());
    unlink((dir / "setup").c_str());
  }
}

// The modules of this build are x86-64 ones in the cases below.
#define SKIP_UNLESS_X86_64() \
  if (own_machine() != "x86_64") GTEST_SKIP() << "cases of an x86-64 build"

TEST(PackTarget, ModuleMustBeAnExecutableOfItsMachine) {
  SKIP_UNLESS_X86_64();
  TempDir dir;
  write_file(dir / "text", "#!/bin/sh\necho not a module, long enough to be read\n");
  std::string elf(64, '\0');
  elf.replace(0, 4,
              "\x7f"
              "ELF");
  elf[4] = 2;   // 64-bit
  elf[5] = 1;   // little-endian
  elf[16] = 1;  // a relocatable object, not an executable
  elf[18] = 62;
  write_file(dir / "object", elf);
  elf[16] = 3;  // a position-independent executable, as the dynamic module is
  write_file(dir / "pie", elf);
  // A PE file: a DOS header whose e_lfanew leads to the signature and the file header.
  std::string pe(0x80 + 24, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = static_cast<char>(0x80);
  pe.replace(0x80, 4, std::string("PE\0\0", 4));
  pe[0x84] = static_cast<char>(0x64);  // Machine: x86-64
  pe[0x85] = static_cast<char>(0x86);
  pe[0x80 + 22] = 0x22;  // an executable image that handles large addresses
  write_file(dir / "pe", pe);
  pe[0x80 + 23] = 0x20;  // a library
  write_file(dir / "pe-library", pe);
  pe[0x80 + 23] = 0;
  pe[0x84] = static_cast<char>(0x64);  // Machine: ARM64 (0xAA64)
  pe[0x85] = static_cast<char>(0xAA);
  write_file(dir / "pe-arm", pe);
  struct Case {
    std::string path;
    std::string machine;
    std::string error;  // empty when it fits
  };
  const std::vector<Case> cases = {
      {RORIZA_BIN, "x86_64", ""},
      {RORIZA_BIN, "aarch64", "is no self-extracting module for aarch64: it is made for x86_64"},
      {dir / "text", "x86_64", "not an executable"},
      {dir / "object", "x86_64", "not an executable"},
      {dir / "pie", "x86_64", ""},
      {dir / "pie", "aarch64", "it is made for x86_64"},
      {dir / "missing", "x86_64", "cannot read the self-extracting module"},
      {RORIZA_BIN, "x86_64-linux", ""},
      {RORIZA_BIN, "x86_64-windows",
       "is no self-extracting module for x86_64-windows: it is made for x86_64"},
      {dir / "pe-library", "x86_64-windows", "not an executable"},
      {dir / "pe-arm", "x86_64-windows", "it is made for another machine"},
      {dir / "pe", "x86_64-windows", ""},
      {dir / "pe", "x86_64", "it is made for x86_64-windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " for " + c.machine);
    std::string error;
    EXPECT_EQ(module_fits_machine(c.path, c.machine, error), c.error.empty());
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// Packs one small file with `options` in a fresh folder; the output is "setup" there.
testing::RunResult pack(const TempDir& dir, std::vector<std::string> options) {
  write_file(dir / "hello.txt", "hello from the packer\n");
  RunSpec request;
  request.args = std::move(options);
  request.args.insert(request.args.end(), {"-q", "setup", "hello.txt"});
  request.cwd = dir.path();
  return run_program(RORIZA_PACK_BIN, request);
}

bool begins_with_file(const std::string& bytes, const std::string& path) {
  std::string module = read_file(path);
  return bytes.size() > module.size() && bytes.compare(0, module.size(), module) == 0;
}

TEST(PackTarget, SelfExtractorBeginsWithTheModuleOfItsMachine) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--target=" + own_machine()}}) {
    TempDir dir;
    testing::RunResult r = pack(dir, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(begins_with_file(read_file(dir / "setup"), RORIZA_BIN));
  }
  // --stub takes any file, even one that is no module.
  TempDir any;
  write_file(any / "stub.bin", "any bytes at all");
  ASSERT_EQ(pack(any, {"--stub=stub.bin"}).exit_code, 0);
  EXPECT_TRUE(begins_with_file(read_file(any / "setup"), any / "stub.bin"));
}

TEST(PackTarget, Aarch64SelfExtractorRunsUnderItsEmulator) {
#ifndef RORIZA_AARCH64_BIN
  GTEST_SKIP() << "this build has no aarch64 module";
#else
  TempDir dir;
  testing::RunResult r = pack(dir, {"--target=aarch64"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(begins_with_file(read_file(dir / "setup"), RORIZA_AARCH64_BIN));
#ifndef RORIZA_AARCH64_EMULATOR
  GTEST_SKIP() << "no emulator to run the aarch64 self-extractor";
#else
  RunSpec test;
  test.args = {dir / "setup", "-t"};
  test.cwd = dir.path();
  testing::RunResult t = run_program(RORIZA_AARCH64_EMULATOR, test);
  EXPECT_NE(t.out.find("Testing hello.txt\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("     1 file(s)\n"), std::string::npos) << t.out;
  EXPECT_EQ(t.exit_code, 0);
#endif
#endif
}

// The Windows module: picked by --target=x86_64-windows, the output's name warned about unless
// it ends in .exe, and the self-extractor read by the packer's -t (the whole-program cases run
// such self-extractors under Wine).
TEST(PackTarget, WindowsSelfExtractor) {
#ifndef RORIZA_WINDOWS_BIN
  GTEST_SKIP() << "this build has no Windows module";
#else
  struct Case {
    std::string output;
    bool warned;
  } cases[] = {{"setup", true}, {"SETUP.EXE", false}, {"setup.exe", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    write_file(dir / "hello.txt", "hello from the packer\n");
    RunSpec request;
    request.args = {"-q", "--target=x86_64-windows", c.output, "hello.txt"};
    request.cwd = dir.path();
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.warned ? "roriza-pack: warning: " + c.output +
                                    " does not end in .exe: Windows runs a self-extractor only "
                                    "by a name that does\n"
                              : "");
    EXPECT_TRUE(begins_with_file(read_file(dir / c.output), RORIZA_WINDOWS_BIN));
    RunSpec examine;
    examine.args = {"-t", dir / c.output};
    testing::RunResult t = run_program(RORIZA_PACK_BIN, examine);
    EXPECT_NE(t.out.find("Testing hello.txt\n"), std::string::npos) << t.out;
    EXPECT_EQ(t.exit_code, 0);
  }
#endif
}

TEST(PackTarget, WrongModuleBesideThePackerIsRefused) {
  SKIP_UNLESS_X86_64();
  // A packer whose "roriza-aarch64" is really the x86-64 module.
  TempDir dir;
  write_file(dir / "roriza-pack", read_file(RORIZA_PACK_BIN));
  write_file(dir / "roriza-aarch64", read_file(RORIZA_BIN));
  chmod((dir / "roriza-pack").c_str(), 0755);
  write_file(dir / "hello.txt", "hello\n");
  RunSpec request;
  request.args = {"-q", "--target=aarch64", "setup", "hello.txt"};
  request.cwd = dir.path();
  testing::RunResult r = run_program(dir / "roriza-pack", request);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "roriza-pack: " + dir / "roriza-aarch64" +
                       " is no self-extracting module for aarch64: it is made for x86_64\n");
  EXPECT_FALSE(testing::path_exists(dir / "setup"));
}

}  // namespace
}  // namespace roriza
