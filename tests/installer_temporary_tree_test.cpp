// The private folder of an installer that extracts into a temporary folder, removed with a whole
// tree in it, whatever the setup program did: read-only, hidden and system files, folders
// nested past the 260 characters of a short Windows path, and every folder the extraction walked
// through, which stays open until the run ends (Windows removes no folder held open). With every
// module: the setup program is a Windows program for the Windows module, a shell script for the
// others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::RunResult;

// An installer whose setup program ends with `exit_code` after printing "set up", with a tree
// of awkward files beside it; `damaged` spoils the data of its last entry, so that the setup
// program never runs.
std::vector<uint8_t> deep_installer(int exit_code, bool damaged) {
  const bool windows = testing::module_is_windows();
  const std::string code = std::to_string(exit_code);
  ArchiveEntry setup =
      entry("myapp\\setup.exe", windows ? testing::read_file(testing::windows_tool_path())
                                        : "#!/bin/sh\necho set up\nexit " + code + "\n");
  setup.fields.extended_headers = {permission_record(0755)};
  std::string deep = "myapp";
  for (char letter = 'A'; letter < 'H'; ++letter) deep += "\\" + std::string(40, letter);
  std::vector<ArchiveEntry> entries = {setup, entry(deep + "\\DEEP.TXT", "deep")};
  for (uint16_t attributes : {ATTR_READ_ONLY, static_cast<uint16_t>(ATTR_HIDDEN | ATTR_SYSTEM)}) {
    entries.push_back(entry(deep + "\\KEPT" + std::to_string(attributes) + ".TXT", "kept"));
    entries.back().fields.file_attributes = attributes;
    entries.push_back(entry("myapp\\KEPT" + std::to_string(attributes) + ".TXT", "kept"));
    entries.back().fields.file_attributes = attributes;
  }
  entries.push_back(entry("myapp\\LAST.TXT", std::string(3000, 'l')));
  std::vector<uint8_t> bytes = installer_archive(
      windows ? std::vector<std::string>{"myapp/setup.exe", "setup", "0", "set up", code}
              : std::vector<std::string>{"myapp/setup.exe"},
      entries, true);
  if (damaged) bytes[bytes.size() - 100] ^= 1;  // in the data of LAST.TXT
  return bytes;
}

// The folder of this file system that the run's private folder is, as its first "Extracting"
// line names it: for the Windows module a path of Wine's C: (its prefix's drive_c) or Z: (the
// root); empty where the output names none.
std::string private_folder_of(const std::string& out) {
  const std::string head = "Extracting myapp\\setup.exe to ";
  size_t from = out.find(head);
  if (from == std::string::npos) return "";
  from += head.size();
  size_t end = out.find("myapp", from);
  if (end == std::string::npos || end <= from + 1) return "";
  std::string shown = out.substr(from, end - 1 - from);
  if (!testing::module_is_windows() || shown.rfind("Z:\\", 0) == 0)
    return testing::local_path(shown);
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || shown.rfind("C:\\", 0) != 0) return "";
  std::string local = std::string(prefix) + "/drive_c/" + shown.substr(3);
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
}

TEST(InstallerTemporaryTree, RemovedWithEverythingInIt) {
  if (testing::module_is_windows() && testing::windows_tool_path().empty())
    GTEST_SKIP() << "no Windows test tool built";
  struct Case {
    const char* what;
    int exit_code;
    bool damaged;
    int run_exit_code;
    const char* setup_output;
  } cases[] = {
      {"a setup program that succeeds", 0, false, 0, "set up\n"},
      {"a setup program that fails", 3, false, 3, "set up\n"},
      {"a damaged entry, no setup program run", 0, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(deep_installer(c.exit_code, c.damaged));
    RunResult r = sfx.run({"-y"});
    EXPECT_EQ(r.exit_code, c.run_exit_code) << r.out;
    const std::string folder = private_folder_of(r.out);
    ASSERT_FALSE(folder.empty()) << r.out;
    const std::string tail = std::string(c.damaged ? "" : summary(7)) + c.setup_output;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_FALSE(testing::path_exists(folder)) << folder << " is left";
    EXPECT_TRUE(names_in(sfx.run_dir).empty());
  }
}

}  // namespace
}  // namespace roriza
