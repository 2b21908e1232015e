// Whole-program runs of what an installer carries in its extended records: an archive with the
// records prints what the same archive without them prints, for every command; the permissions
// packed from a tree come back as `tar -x` gives them to a user who is not root, under the same
// umask, through every method, garbled, sealed, with --archive-only and with the module under
// test (the aarch64 one under its emulator too); without the records files are made as before.
// The setup step: asked about, answered by y, run from the folder extracted into with the
// module's standard input, its exit code the run's (128 + a signal's); never after t, l, v, an
// error, a skipped entry, a seal skipped with s, or when its program was not extracted; a
// program that cannot start is named with exit code 1; a break ends it as the display program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::run_program_in;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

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
    RunResult made = run_program_in(
        "/usr/bin/tar", {"-cf", out / "t.tar", "-C", work / "dist", "myapp"}, work.path());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    Umask umask_for_tar(mask);
    RunResult taken =
        run_program_in("/usr/bin/tar", {"-xf", "t.tar", "--no-same-permissions"}, out.path());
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
  RunResult packed = run_program_in(RORIZA_PACK_BIN, args, tree.work.path());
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
  SKIP_UNDER_WINE("Windows keeps no POSIX permissions: only a missing write bit, as read-only");
  ModeTree tree;
  const std::string sfx = pack_installer(tree, {});
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    std::map<std::string, std::string> expected = tree.by_tar(mask);
    ASSERT_EQ(expected.size(), 9u);
    TempDir run;
    Umask umask_for_run(mask);
    RunResult extracted = run_program_in(sfx, {"-x", "-y"}, run.path());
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
  SKIP_UNDER_WINE("Windows keeps no POSIX permissions: only a missing write bit, as read-only");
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
    RunResult extracted = run_program_in(sfx, args, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    EXPECT_EQ(extracted.out.find("Skipped"), std::string::npos) << extracted.out;
    EXPECT_EQ(modes_below(run.path()), c.strip ? plain : recorded);
  }
}

TEST(InstallerPermissions, AFolderGetsNoMoreThanPackedAlsoWhenTheRunEndsEarly) {
  SKIP_UNDER_WINE("Windows keeps no POSIX permissions: only a missing write bit, as read-only");
  // A folder's own bits come at the end of the run; until then it has what its owner needs to
  // fill it, and its group and others nothing they were not packed with. The archive here ends
  // inside its last entry, so the run never reaches its end.
  Umask mask(022);
  struct Case {
    mode_t packed, after_the_end;
  } cases[] = {{0700, 0700}, {0750, 0750}, {0555, 0755}, {0511, 0711}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    HeaderFields main;
    main.entry_type = TYPE_MAIN_HEADER;
    main.name = "TEST.ZEP";
    main.date_time = ARCHIVE_DATE;
    ArchiveEntry folder = directory_entry("private");
    folder.fields.extended_headers = {permission_record(c.packed)};
    ArchiveEntry inside = entry("private/notes", "mine\n");
    inside.fields.extended_headers = {permission_record(0644)};
    std::vector<uint8_t> bytes =
        write_archive(main, {folder, inside, entry("last", std::string(4000, 'x'))});
    bytes.resize(bytes.size() - 2000);
    Sfx sfx(bytes);
    RunResult r = sfx.run({"-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Can't read file!  Damaged file?"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(sfx.at("private/notes")), "mine\n");
    struct stat info;
    ASSERT_EQ(stat(sfx.at("private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after_the_end);
    chmod(sfx.at("private").c_str(), 0700);  // for the folder's removal
  }
}

// An installer archive: the setup script (with its permissions recorded), a README, and the
// setup command in the main header's record.
std::vector<uint8_t> installer(const std::string& script, mode_t script_mode = 0755,
                               std::vector<std::string> words = {"myapp/setup.sh", "--quiet"},
                               bool temporary = false) {
  ArchiveEntry setup = entry("myapp/setup.sh", "#!/bin/sh\n" + script);
  setup.fields.extended_headers = {permission_record(script_mode)};
  ArchiveEntry readme = entry("myapp/README", "read me\n");
  readme.fields.extended_headers = {permission_record(0644)};
  return installer_archive(std::move(words), {setup, readme}, temporary);
}

std::string extraction_lines() {
  return "Extracting myapp\\setup.sh, " + one_block() + "OK   \n" + "Extracting myapp\\README, " +
         one_block() + "OK   \n" + summary(2);
}

TEST(InstallerSetup, ExitCodesReachTheCaller) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  struct Case {
    std::string script;
    int exit_code;
    std::string said;
  } cases[] = {
      {"echo \"ran with $*\"\n", 0, "ran with --quiet\n"},
      {"echo failing; exit 3\n", 3, "failing\n"},
      {"kill -KILL $$\n", 128 + 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Sfx sfx(installer(c.script));
    auto r = sfx.run({"-y"});
    EXPECT_EQ(r.out, sfx.intro() + extraction_lines() + c.said);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(read_file(sfx.at("myapp/README")), "read me\n");
  }
}

TEST(InstallerSetup, AskedThroughTheDialogueAndGivenTheUsersInput) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  const std::string script = "read line; echo \"in $(basename \"$(pwd)\"): $line\" > ran\n";
  struct Case {
    std::string input;
    bool runs;
    int exit_code;
  } cases[] = {
      {"y\ny\nhello there\n", true, 0},
      {"y\nYES\n", true, 0},
      {"y\nn\n", false, 0},
      {"y\nq\n", false, 1},
      {"y\n", false, 1},  // the input ends at the question: Quit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Sfx sfx(installer(script));
    mkdir(sfx.at("myapp").c_str(), 0755);  // no folder question: the answers go where meant
    auto r = sfx.run({}, c.input);
    EXPECT_EQ(r.out, sfx.intro() + "Continue extraction? " + extraction_lines() +
                         "Run myapp/setup.sh --quiet? ");
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(testing::path_exists(sfx.at("ran")), c.runs);
    if (c.runs && c.input[2] == 'y') {
      EXPECT_EQ(read_file(sfx.at("ran")), "in run: hello there\n");
    }
  }
}

TEST(InstallerSetup, RunsOnlyAfterAWholeExtractionOfItsProgram) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  const std::string script = "touch ran\n";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool runs;
  } cases[] = {
      {"x", {"-x", "-y"}, true},
      {"e, the program without its folder", {"-e", "-y"}, true},
      {"into a target folder", {"-x", "-y", "out\\"}, true},
      {"t", {"-t", "-y"}, false},
      {"l", {"-l", "-y"}, false},
      {"v", {"-v", "-y"}, false},
      {"its program not selected", {"-x", "-y", "*README"}, false},
      {"an entry skipped", {"-x", "-y", "-n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(installer(script));
    if (c.what == "an entry skipped") {
      mkdir(sfx.at("myapp").c_str(), 0755);
      testing::write_file(sfx.at("myapp/README"), "mine");
    }
    auto r = sfx.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string folder = c.what == "into a target folder" ? sfx.at("OUT") : sfx.run_dir;
    EXPECT_EQ(testing::path_exists(folder + "/ran"), c.runs) << r.out;
  }
  // A damaged entry: "Found 1 error(s)!" ends the run before any setup.
  std::vector<uint8_t> damaged = installer(script);
  Sfx sfx(damaged);
  std::vector<uint8_t> bytes = damaged;
  bytes[bytes.size() - 8] ^= 1;  // in the README's data
  testing::make_self_extractor(sfx.path, bytes);
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Found     1 error(s)!"), std::string::npos) << r.out;
  EXPECT_FALSE(testing::path_exists(sfx.at("ran")));
}

TEST(InstallerSetup, ASealedInstallerRunsItOnlyWhenTheSealWasChecked) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TempDir work;
  mkdir((work / "myapp").c_str(), 0755);
  write_file(work / "myapp/setup.sh", "#!/bin/sh\ntouch ran\n");
  chmod((work / "myapp/setup.sh").c_str(), 0755);
  RunResult packed = run_program_in(RORIZA_PACK_BIN,
                                    {"-q", "--stub=" + testing::module_path(), "--secure=ACME",
                                     "--setup=myapp/setup.sh", "setup", "myapp"},
                                    work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  for (bool skip_check : {false, true}) {
    TempDir run;
    std::vector<std::string> args = {"-y"};
    if (skip_check) args.push_back("-s");
    RunResult r = run_program_in(work / "setup", args, run.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(testing::path_exists(run / "ran"), !skip_check) << r.out;
  }
  // A damaged seal ends the run before any entry, the setup's included.
  std::string bytes = read_file(work / "setup");
  bytes[bytes.size() - 200] ^= 0x20;
  write_file(work / "damaged", bytes);
  chmod((work / "damaged").c_str(), 0755);
  TempDir run;
  RunResult r = run_program_in(work / "damaged", {"-y"}, run.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("*** Damaged ZEP-SECURED archive!"), std::string::npos) << r.out;
  EXPECT_FALSE(testing::path_exists(run / "ran"));
}

TEST(InstallerSetup, AProgramThatCannotStartIsNamedAndTheFilesKept) {
  Sfx sfx(installer("touch ran\n", 0644));
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + extraction_lines() + "\nCan't run myapp/setup.sh\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(sfx.at("myapp/README")), "read me\n");
}

TEST(InstallerSetup, TheHelpAndTheVerboseListingTellOfIt) {
  struct Case {
    bool temporary;
    std::string help;
    std::string listed;
  } cases[] = {
      {false,
       "\nAfter an extraction this installer asks \"Run myapp/setup.sh --quiet? \" (y answers "
       "it).\nTo extract without running it, answer n; without a terminal: echo n | setup -x -w "
       "-m\n",
       "Setup command     : myapp/setup.sh --quiet\n"},
      {true,
       "\nAfter an extraction this installer asks \"Run myapp/setup.sh --quiet? \" (y answers "
       "it).\nIt extracts into a temporary folder that it removes afterwards. To keep the\nfiles "
       "without running it, name a folder and answer n: echo n | setup -x -w -m dir/\n",
       "Setup command     : myapp/setup.sh --quiet (in a temporary folder)\n"},
  };
  const std::string last_usage_line =
      "DO NOT contact ZEP Software concerning the software that you are installing.\n";
  for (const Case& c : cases) {
    Sfx sfx(installer("touch ran\n", 0755, {"myapp/setup.sh", "--quiet"}, c.temporary));
    auto help = sfx.run({"-?"});
    EXPECT_EQ(help.exit_code, 0);
    size_t end = help.out.find(last_usage_line);
    ASSERT_NE(end, std::string::npos) << help.out;
    EXPECT_EQ(help.out.substr(end + last_usage_line.size()), c.help);
    auto listed = sfx.run({"-v"});
    EXPECT_EQ(listed.out.substr(0, sfx.intro().size() + c.listed.size()), sfx.intro() + c.listed);
    // The short listing and a test are as for any archive.
    EXPECT_EQ(sfx.run({"-l"}).out.find("Setup command"), std::string::npos);
    EXPECT_FALSE(testing::path_exists(sfx.at("ran")));
  }
  // Without a setup command the help ends as it always did.
  Sfx plain(archive(installer_entries()));
  auto help = plain.run({"-?"});
  EXPECT_EQ(help.out.substr(help.out.size() - last_usage_line.size()), last_usage_line);
}

// A program started in the run folder with standard output on a pipe, standard input empty.
struct Started : Piped {
  std::string read_all() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(n));
    close(out_fd);
    return text;
  }
  int finish() {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Started start(const Sfx& sfx, const std::vector<std::string>& args) {
  return {start_piped(sfx, args)};
}

// Waits until `path` holds a line; its text.
std::string wait_for_line(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    if (testing::path_exists(path)) {
      std::string text = read_file(path);
      if (text.find('\n') != std::string::npos) return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

TEST(InstallerSetup, ABreakWhileItRunsEndsItAsForTheDisplayProgram) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Sfx sfx(installer("echo $$ > running.pid; exec sleep 60\n"));
    Started s = start(sfx, {"-y"});
    ASSERT_GT(s.pid, 0);
    std::string pid_text = wait_for_line(sfx.at("running.pid"));
    ASSERT_FALSE(pid_text.empty()) << "the setup never ran";
    kill(s.pid, signal_number);
    std::string out = s.read_all();
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(out, sfx.intro() + extraction_lines() + "\nBreak signaled!\n");
    EXPECT_EQ(kill(static_cast<pid_t>(std::stol(pid_text)), 0), -1);  // ended and reaped
  }
}

TEST(InstallerSetup, WhatStartsIsTheFileExtractedInThisRun) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TempDir outside;
  write_file(outside / "setup.sh", "#!/bin/sh\ntouch ran-outside\n");
  chmod((outside / "setup.sh").c_str(), 0755);
  struct Case {
    std::string what;
    std::function<void(const Sfx&)> change;
    bool runs;
  } cases[] = {
      {"left as extracted", [](const Sfx&) {}, true},
      {"replaced by a link to a program outside",
       [&](const Sfx& sfx) {
         unlink(sfx.at("myapp/setup.sh").c_str());
         ASSERT_EQ(symlink((outside / "setup.sh").c_str(), sfx.at("myapp/setup.sh").c_str()), 0);
       },
       false},
      {"its folder replaced by a link to a folder outside",
       [&](const Sfx& sfx) {
         ASSERT_EQ(rename(sfx.at("myapp").c_str(), sfx.at("moved").c_str()), 0);
         ASSERT_EQ(symlink(outside.path().c_str(), sfx.at("myapp").c_str()), 0);
       },
       false},
      {"replaced by another file",
       [&](const Sfx& sfx) {
         unlink(sfx.at("myapp/setup.sh").c_str());
         write_file(sfx.at("myapp/setup.sh"), "#!/bin/sh\ntouch ran-outside\n");
         chmod(sfx.at("myapp/setup.sh").c_str(), 0755);
       },
       false},
      {"written over in place",
       [&](const Sfx& sfx) {
         std::string text = read_file(sfx.at("myapp/setup.sh"));
         text.replace(text.find("touch ran"), 9, "touch RAN");
         write_file(sfx.at("myapp/setup.sh"), text);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(installer("touch ran\n"));
    mkdir(sfx.at("myapp").c_str(), 0755);  // no folder question
    RunResult r = run_with_setup_answer_after(sfx, {"-x", "-m"}, [&] { c.change(sfx); });
    EXPECT_EQ(r.out, sfx.intro() + "Continue extraction? " + extraction_lines() +
                         "Run myapp/setup.sh --quiet? " +
                         (c.runs ? "" : "\nCan't run myapp/setup.sh\n"));
    EXPECT_EQ(r.exit_code, c.runs ? 0 : 1);
    EXPECT_EQ(testing::path_exists(sfx.at("ran")), c.runs);
    EXPECT_FALSE(testing::path_exists(sfx.at("RAN")));
    EXPECT_FALSE(testing::path_exists(sfx.at("ran-outside")));
  }
  // Under e, a later entry of the same name takes the program's place: that one is not started.
  ArchiveEntry setup = entry("myapp/setup.sh", "#!/bin/sh\ntouch ran\n");
  setup.fields.extended_headers = {permission_record(0755)};
  ArchiveEntry other = entry("other/setup.sh", "#!/bin/sh\ntouch ran-other\n");
  other.fields.extended_headers = {permission_record(0755)};
  Sfx sfx(installer_archive({"myapp/setup.sh"}, {setup, other}));
  RunResult r = sfx.run({"-e", "-y"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Can't run setup.sh"), std::string::npos) << r.out;
  EXPECT_FALSE(testing::path_exists(sfx.at("ran")));
  EXPECT_FALSE(testing::path_exists(sfx.at("ran-other")));
}

// Runs under a TMPDIR of the test's own, so that what the run leaves there can be seen.
struct TemporaryRuns {
  TempDir tmpdir;
  TempDir outside;
  std::string saved;
  bool had = false;
  TemporaryRuns() {
    const char* old = std::getenv("TMPDIR");
    had = old != nullptr;
    if (had) saved = old;
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
  }
  ~TemporaryRuns() {
    if (had)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // The private folders of runs left in TMPDIR (the tests' own folders are made there too).
  std::vector<std::string> left() const {
    std::vector<std::string> found;
    for (const std::string& name : names_in(tmpdir.path()))
      if (name.size() == 15 && name.compare(0, 7, "roriza-") == 0) found.push_back(name);
    return found;
  }
  // A setup script that tells where it ran and with what permissions, then does `more`.
  std::string script(const std::string& more) const {
    return "pwd > " + outside.path() + "/where; stat -c %a . > " + outside.path() +
           "/mode; ls myapp > " + outside.path() + "/files\n" + more;
  }
};

TEST(InstallerTemporary, ExtractsRunsThereAndRemovesItAfterwards) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TemporaryRuns t;
  write_file(t.outside / "keep", "kept");
  struct Case {
    std::string what;
    std::string more;
    int exit_code;
  } cases[] = {
      {"success", "exit 0\n", 0},
      {"a failed setup", "exit 3\n", 3},
      {"a setup killed", "kill -KILL $$\n", 137},
      // What the setup makes goes too, but a link is removed, never followed.
      {"links and a closed folder",
       "ln -s " + t.outside.path() + " myapp/out; ln -s " + t.outside.path() +
           "/keep myapp/k; mkdir -p made/deep; chmod 500 made\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(installer(t.script(c.more), 0755, {"myapp/setup.sh", "--quiet"}, true));
    auto r = sfx.run({"-y"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    std::string where = read_file(t.outside / "where");
    EXPECT_EQ(where.substr(0, t.tmpdir.path().size() + 8), t.tmpdir.path() + "/roriza-");
    EXPECT_EQ(read_file(t.outside / "mode"), "700\n");
    EXPECT_EQ(read_file(t.outside / "files"), "README\nsetup.sh\n");
    EXPECT_NE(r.out.find("Extracting myapp\\setup.sh to "), std::string::npos) << r.out;
    EXPECT_TRUE(t.left().empty());
    EXPECT_TRUE(names_in(sfx.run_dir).empty());
    EXPECT_EQ(read_file(t.outside / "keep"), "kept");
  }
}

TEST(InstallerTemporary, RemovedAfterABreakAndAfterADamagedEntry) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TemporaryRuns t;
  {
    Sfx sfx(installer(t.script("echo $$ > " + t.outside.path() + "/pid; exec sleep 60\n"), 0755,
                      {"myapp/setup.sh"}, true));
    Started s = start(sfx, {"-y"});
    ASSERT_GT(s.pid, 0);
    ASSERT_FALSE(wait_for_line(t.outside / "pid").empty());
    kill(s.pid, SIGTERM);
    EXPECT_NE(s.read_all().find("\nBreak signaled!\n"), std::string::npos);
    EXPECT_EQ(s.finish(), 1);
    EXPECT_TRUE(t.left().empty());
  }
  std::vector<uint8_t> bytes = installer("touch ran\n", 0755, {"myapp/setup.sh"}, true);
  bytes[bytes.size() - 8] ^= 1;  // in the README's data
  Sfx sfx(bytes);
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Found     1 error(s)!"), std::string::npos) << r.out;
  EXPECT_TRUE(t.left().empty());
}

TEST(InstallerTemporary, ATargetFolderGivenKeepsTheFiles) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TemporaryRuns t;
  for (std::string input : {"n\n", "y\n"}) {
    SCOPED_TRACE(input);
    Sfx sfx(installer(t.script("exit 0\n"), 0755, {"myapp/setup.sh"}, true));
    auto r = sfx.run({"-x", "-w", "-m", "out\\"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string asked = "Run myapp/setup.sh? ";
    EXPECT_EQ(r.out.substr(r.out.size() - asked.size()), asked);
    EXPECT_EQ(read_file(sfx.at("OUT/myapp/README")), "read me\n");
    EXPECT_TRUE(t.left().empty());
    EXPECT_EQ(testing::path_exists(t.outside / "where"), input == "y\n");
    if (input == "y\n") {
      char real[4096];
      ASSERT_NE(realpath(sfx.at("OUT").c_str(), real), nullptr);
      EXPECT_EQ(read_file(t.outside / "where"), std::string(real) + "\n");
      EXPECT_EQ(read_file(t.outside / "files"), "README\nsetup.sh\n");
    }
  }
}

TEST(InstallerTemporary, AProgramThatCannotStartLeavesTheFilesWhereItNamesThem) {
  SKIP_UNDER_WINE(
      "the setup programs of these cases are shell scripts, which Windows runs by no name");
  TemporaryRuns t;
  Sfx sfx(installer("exit 0\n", 0644, {"myapp/setup.sh"}, true));
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.exit_code, 1);
  std::vector<std::string> left = t.left();
  ASSERT_EQ(left.size(), 1u) << r.out;
  const std::string folder = t.tmpdir / left[0];
  EXPECT_EQ(r.out.substr(r.out.size() - folder.size() - 27),
            "\nCan't run " + folder + "/myapp/setup.sh\n");
  EXPECT_EQ(read_file(folder + "/myapp/README"), "read me\n");
}

}  // namespace
}  // namespace roriza
