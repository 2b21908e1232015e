// Whole-program runs of what an installer carries in its extended records: an archive with the
// records prints what the same archive without them prints, for every command; the permissions
// packed from a tree come back as `tar -x` gives them to a user who is not root, under the same
// umask, through every method, garbled, sealed, with --archive-only and with the module under
// test (the aarch64 one under its emulator too); without the records files are made as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

RunResult run_in(const std::string& program, std::vector<std::string> args,
                 const std::string& cwd) {
  RunSpec how;
  how.args = std::move(args);
  how.cwd = cwd;
  return testing::run_program(program, how);
}

// Sets the umask for the programs the test starts, and gives the old one back.
struct Umask {
  mode_t old;
  explicit Umask(mode_t mask) : old(umask(mask)) {}
  ~Umask() { umask(old); }
};

// What a folder holds below it: "D" and the permissions for a folder, "F", the permissions and
// the contents' hash for a file.
std::map<std::string, std::string> modes_below(const std::string& root,
                                               const std::string& below = "") {
  std::map<std::string, std::string> found;
  for (const std::string& name : names_in(below.empty() ? root : root + "/" + below)) {
    std::string relative = below.empty() ? name : below + "/" + name;
    struct stat info;
    if (lstat((root + "/" + relative).c_str(), &info) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if (S_ISDIR(info.st_mode)) {
      found[relative] = std::string("D ") + mode;
      std::map<std::string, std::string> inner = modes_below(root, relative);
      found.insert(inner.begin(), inner.end());
    } else {
      found[relative] = std::string(S_ISREG(info.st_mode) ? "F " : "? ") + mode + " #" +
                        std::to_string(std::hash<std::string>{}(read_file(root + "/" + relative)));
    }
  }
  return found;
}

// The tree of an installer: files and folders of every mode it names.
struct ModeTree {
  TempDir work;
  ModeTree() {
    const std::pair<const char*, mode_t> folders[] = {{"dist", 0755},
                                                      {"dist/myapp", 0755},
                                                      {"dist/myapp/bin", 0755},
                                                      {"dist/myapp/private", 0700}};
    const std::pair<const char*, mode_t> files[] = {
        {"dist/myapp/bin/myapp", 0755},   {"dist/myapp/bin/group-tool", 0750},
        {"dist/myapp/private/key", 0600}, {"dist/myapp/private/run-alone", 0700},
        {"dist/myapp/README", 0644},      {"dist/myapp/LICENSE", 0444}};
    for (const auto& [name, mode] : folders) mkdir((work / name).c_str(), 0755);
    for (const auto& [name, mode] : files) {
      write_file(work / name, std::string("contents of ") + name + "\n");
      chmod((work / name).c_str(), mode);
    }
    // Folders last: a folder without write permission for its owner would take no files.
    for (const auto& [name, mode] : folders) chmod((work / name).c_str(), mode);
  }
  // The modes `tar -x` gives the same tree, for a user who is not root, under `mask`.
  std::map<std::string, std::string> by_tar(mode_t mask) {
    TempDir out;
    RunResult made =
        run_in("/usr/bin/tar", {"-cf", out / "t.tar", "-C", work / "dist", "myapp"}, work.path());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    Umask umask_for_tar(mask);
    RunResult taken = run_in("/usr/bin/tar", {"-xf", "t.tar", "--no-same-permissions"}, out.path());
    EXPECT_EQ(taken.exit_code, 0) << taken.err;
    std::map<std::string, std::string> modes = modes_below(out.path());
    modes.erase("t.tar");
    return modes;
  }
};

// Packs `tree` with `options` and makes the self-extractor of the module under test: the
// packer's output with --archive-only, glued to the module here, else made by the packer with
// the module as its --stub.
std::string pack_installer(ModeTree& tree, std::vector<std::string> options) {
  const std::string sfx = tree.work / "setup";
  bool archive_only = false;
  for (const std::string& o : options) archive_only = archive_only || o == "--archive-only";
  std::vector<std::string> args = {"--quiet", "-C", tree.work / "dist"};
  if (!archive_only) args.push_back("--stub=" + testing::module_path());
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {archive_only ? tree.work / "archive" : sfx, "myapp"});
  RunResult packed = run_in(RORIZA_PACK_BIN, args, tree.work.path());
  EXPECT_EQ(packed.exit_code, 0) << packed.err;
  if (archive_only) {
    std::string bytes = read_file(tree.work / "archive");
    return testing::make_self_extractor(sfx, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  chmod(sfx.c_str(), 0755);
  return sfx;
}

std::vector<ArchiveEntry> installer_entries() {
  return {directory_entry("MYAPP"), entry("MYAPP\\BIN\\RUN", "#!/bin/sh\necho run\n"),
          entry("MYAPP\\README", "read me\n")};
}

// The entries with records of their permissions, one of another writer's extended headers in
// front of each.
std::vector<ArchiveEntry> with_permissions(std::vector<ArchiveEntry> entries,
                                           const std::vector<mode_t>& modes) {
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].fields.extended_headers = {{'x', 'y'}, permission_record(modes[i])};
  return entries;
}

TEST(InstallerRecords, OutputOfEveryCommandIsThatOfTheArchiveWithout) {
  const std::vector<uint8_t> plain = archive(installer_entries());
  const std::vector<uint8_t> recorded =
      archive(with_permissions(installer_entries(), {0700, 0755, 0644}));
  ASSERT_NE(plain, recorded);
  const std::vector<std::vector<std::string>> commands = {
      {"-x", "-y"}, {"-e", "-y"}, {"-t"}, {"-l"}, {"-v"}, {"-y"}, {"-x", "-y", "out\\"}};
  Sfx sfx(plain);
  for (const std::vector<std::string>& args : commands) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    testing::make_self_extractor(sfx.path, plain);
    auto before = sfx.run(args);
    testing::make_self_extractor(sfx.path, recorded);
    auto after = sfx.run(args);
    EXPECT_EQ(after.out, before.out) << joined;
    EXPECT_EQ(after.exit_code, before.exit_code) << joined;
    EXPECT_EQ(after.exit_code, 0) << joined;
  }
  EXPECT_EQ(read_file(sfx.at("MYAPP/README")), "read me\n");
}

TEST(InstallerPermissions, AsTarGivesThemUnderTheSameUmask) {
  ModeTree tree;
  const std::string sfx = pack_installer(tree, {});
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    std::map<std::string, std::string> expected = tree.by_tar(mask);
    ASSERT_EQ(expected.size(), 9u);
    TempDir run;
    Umask umask_for_run(mask);
    RunResult extracted = run_in(sfx, {"-x", "-y"}, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    EXPECT_EQ(modes_below(run.path()), expected);
  }
}

// The archive with its extended headers left out: as an older packer wrote it.
std::vector<uint8_t> without_extended_headers(const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (bool main = true;; main = false) {
    const size_t size = get_le16(&archive[at + 2]);
    if (size == 0) {
      out.insert(out.end(), archive.begin() + at, archive.begin() + at + 4);
      break;
    }
    const size_t data = main ? 0 : get_le32(&archive[at + 4 + field::COMPRESSED_SIZE]);
    // The mark, the size, the basic header and its CRC; no extended header; the data.
    out.insert(out.end(), archive.begin() + at, archive.begin() + at + 4 + size + 4);
    at += 4 + size + 4;
    for (size_t e; (e = get_le16(&archive[at])) != 0;) at += 2 + e + 4;
    at += 2;
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), archive.begin() + at, archive.begin() + at + data);
    at += data;
  }
  return out;
}

TEST(InstallerPermissions, RoundTripsWithAndWithoutTheRecord) {
  ModeTree tree;
  write_file(tree.work / "password", "Correct Horse\n");
  const std::map<std::string, std::string> recorded = tree.by_tar(022);
  // Without the records files are made as before: 0666 less the umask, read-only without write
  // permission; folders 0777 less the umask.
  std::map<std::string, std::string> plain = recorded;
  for (auto& [name, state] : plain) {
    const bool read_only = name == "myapp/LICENSE";
    state.replace(2, 4, state[0] == 'D' ? "0755" : read_only ? "0444" : "0644");
  }
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> unscramble;
    bool strip;  // the records taken out of the archive
  };
  std::vector<Case> cases;
  for (const char* method : {"0", "1", "2", "3"})
    for (bool garbled : {false, true})
      for (bool strip : {false, true}) {
        Case c{{"--archive-only", std::string("--method=") + method}, {}, strip};
        if (garbled) {
          c.options.push_back("--password-file=" + tree.work / "password");
          c.unscramble = {"-gCorrect Horse"};
        }
        cases.push_back(c);
      }
  cases.push_back({{"--secure=ACME"}, {}, false});
  cases.push_back({{"--method=3", "--secure=ACME", "--password-file=" + tree.work / "password"},
                   {"-gCorrect Horse"},
                   false});
  cases.push_back({{}, {}, false});
  Umask umask_for_runs(022);
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what + (c.strip ? "without the records" : "with the records"));
    std::string sfx = pack_installer(tree, c.options);
    if (c.strip) {
      std::string bytes = read_file(tree.work / "archive");
      sfx = testing::make_self_extractor(
          sfx, without_extended_headers(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }
    TempDir run;
    std::vector<std::string> args = {"-x", "-y"};
    args.insert(args.end(), c.unscramble.begin(), c.unscramble.end());
    RunResult extracted = run_in(sfx, args, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    EXPECT_EQ(extracted.out.find("Skipped"), std::string::npos) << extracted.out;
    EXPECT_EQ(modes_below(run.path()), c.strip ? plain : recorded);
  }
}

}  // namespace
}  // namespace roriza
