// Whole-program runs against what is already in the target folder: symbolic links met by a
// stored name (as a folder on the way, as the entry's own name, in another case, under a
// directory entry), a directory entry over a file, and special files, none of which may be
// written through, changed or opened; the open of an output file where its folder takes no new
// file, which never truncates a file through a link or another name; and a folder of the run
// moved away and replaced by a link while the run waits for an answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "extract/output_state.h"
#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::path_exists;
using testing::read_file;
using testing::write_file;

struct Stat {
  bool ok;
  mode_t mode;
  long mtime;
};

Stat lstat_of(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return {false, 0, 0};
  return {true, info.st_mode, static_cast<long>(info.st_mtime)};
}

// A folder beside the run folder with one read-only file, the place links lead to.
struct Elsewhere {
  std::string folder;
  explicit Elsewhere(const Sfx& sfx) : folder(sfx.dir / "elsewhere") {
    mkdir(folder.c_str(), 0755);
    write_file(folder + "/A.TXT", "outside");
    set_mtime(folder + "/A.TXT", OLDER_DATE);
    chmod((folder + "/A.TXT").c_str(), 0444);
  }
  // Nothing there was made, removed or changed.
  void expect_untouched() const {
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(read_file(folder + "/A.TXT"), "outside");
    Stat s = lstat_of(folder + "/A.TXT");
    EXPECT_EQ(s.mode & 07777, 0444u);
    EXPECT_EQ(s.mtime, static_cast<long>(host_time_from_dos(OLDER_DATE)));
  }
};

std::string refused(const std::string& name) {
  return name + " leads outside the target directory, Skipped " + name + "\n";
}

// A link behind the target directory is never followed, whatever the entry and its case.
TEST(ExtractLinks, LinksBehindTheTargetAreRefused) {
  SKIP_UNDER_WINE("Wine shows a symbolic link of the host as the file it leads to");
  struct Case {
    const char* label;
    const char* link;    // made in the run folder
    const char* points;  // relative to the run folder
    ArchiveEntry e;
    std::vector<std::string> args;
  } cases[] = {
      {"folder on the way", "DOC", "../elsewhere", entry("DOC\\A.TXT", "new"), {"-x"}},
      {"folder in another case", "doc", "../elsewhere", entry("DOC\\A.TXT", "new"), {"-x"}},
      {"folder with more below", "DOC", "../elsewhere", entry("DOC\\SUB\\B.TXT", "new"), {"-x"}},
      {"folder behind a folder", "IN/DOC", "../../elsewhere", entry("IN\\DOC\\B.TXT", "n"), {}},
      {"directory entry below a link", "DOC", "../elsewhere", directory_entry("DOC\\SUB"), {}},
      {"directory entry that is a link to a file",
       "R",
       "../elsewhere/A.TXT",
       directory_entry("R"),
       {}},
      {"directory entry that is a link to a folder", "r", "../elsewhere", directory_entry("R"), {}},
      {"inside the target directory",
       "DOC",
       "../../elsewhere",
       entry("DOC\\B.TXT", "n"),
       {"out\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({c.e, entry("NEXT.TXT", "next")}));
    Elsewhere elsewhere(sfx);
    mkdir(sfx.at("IN").c_str(), 0755);
    std::string target = c.args.size() == 1 && c.args[0] == "out\\" ? "OUT\\" : "";
    if (!target.empty()) mkdir(sfx.at("OUT").c_str(), 0755);
    std::string link_at = sfx.at((target.empty() ? "" : "OUT/") + std::string(c.link));
    ASSERT_EQ(symlink(c.points, link_at.c_str()), 0);
    std::vector<std::string> args = {"-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = sfx.run(args);
    std::string name = c.e.fields.name;
    std::string next =
        target.empty() ? "Extracting NEXT.TXT, " : "Extracting NEXT.TXT     to OUT\\NEXT.TXT, ";
    EXPECT_EQ(r.out, sfx.intro() + refused(name) + next + one_block() + "OK   \n" + summary(1) +
                         errors(1));
    EXPECT_EQ(r.exit_code, 1);
    elsewhere.expect_untouched();
    EXPECT_TRUE(lstat_of(link_at).ok && S_ISLNK(lstat_of(link_at).mode));
  }
}

// A link in the place of the output file is replaced by the file; what it points to stays.
TEST(ExtractLinks, LinkAsTheEntrysOwnNameIsReplaced) {
  SKIP_UNDER_WINE("Wine shows a symbolic link of the host as the file it leads to");
  struct Case {
    const char* label;
    const char* link;
    const char* points;
    std::string said;  // before "Extracting"
    std::vector<std::string> args;
  } cases[] = {
      {"to a read-only file", "A.TXT", "../elsewhere/A.TXT", "", {"-y"}},
      {"to nothing yet", "A.TXT", "../elsewhere/NEW.TXT", "", {"-y"}},
      {"to a folder", "A.TXT", "../elsewhere", "", {"-y"}},
      {"in another case", "a.txt", "../elsewhere/A.TXT", "", {"-y"}},
      {"with the question",
       "A.TXT",
       "../elsewhere/A.TXT",
       "A.TXT        exists, Overwrite? ",
       {"-w"}},
      // A link has no date-time of its own to keep: it is older than any entry.
      {"under u", "A.TXT", "../elsewhere/A.TXT", "", {"-u", "-o", "-w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({entry("A.TXT", "new")}));
    Elsewhere elsewhere(sfx);
    ASSERT_EQ(symlink(c.points, sfx.at(c.link).c_str()), 0);
    auto r = sfx.run(c.args, "y\n");
    EXPECT_EQ(r.out,
              sfx.intro() + c.said + "Extracting A.TXT, " + one_block() + "OK   \n" + summary(1));
    EXPECT_EQ(r.exit_code, 0);
    elsewhere.expect_untouched();
    EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{c.link});
    Stat s = lstat_of(sfx.at(c.link));
    EXPECT_TRUE(S_ISREG(s.mode));
    EXPECT_EQ(read_file(sfx.at(c.link)), "new");
    EXPECT_EQ(s.mtime, static_cast<long>(host_time_from_dos(ENTRY_DATE)));
  }
}

// The target directory the user names may itself be a link, and so may the folders in it.
TEST(ExtractLinks, TheTargetDirectoryMayBeALink) {
  Sfx sfx(archive({entry("SUB\\B.TXT", "into the target")}));
  Elsewhere elsewhere(sfx);
  ASSERT_EQ(symlink("../elsewhere", sfx.at("OUT").c_str()), 0);
  auto r = sfx.run({"-y", "out\\"});
  EXPECT_EQ(r.out, sfx.intro() + "Extracting SUB\\B.TXT    to OUT\\SUB\\B.TXT, " + one_block() +
                       "OK   \n" + summary(1));
  EXPECT_EQ(read_file(elsewhere.folder + "/SUB/B.TXT"), "into the target");
}

// A directory entry changes only a directory: over a file it is a directory that cannot be
// made, skipped as an error, and the file keeps its permissions, time and contents.
TEST(ExtractLinks, DirectoryEntryOverAFile) {
  Sfx sfx(archive({directory_entry("R.TXT"), entry("R.TXT", "new")}));
  write_file(sfx.at("R.TXT"), "old");
  set_mtime(sfx.at("R.TXT"), OLDER_DATE);
  chmod(sfx.at("R.TXT").c_str(), 0444);
  for (const char* answer : {"-y", "-w"}) {
    SCOPED_TRACE(answer);
    auto r = sfx.run({answer}, "y\ny\n");
    std::string asked = std::string(answer) == "-w" ? "R.TXT        exists, Overwrite? " : "";
    EXPECT_EQ(r.out, sfx.intro() + asked + "Can't make directory R.TXT\nSkipped R.TXT\n" + asked +
                         "Can't open R.TXT\nSkipped R.TXT\n" + summary(0) + errors(2));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(sfx.at("R.TXT")), "old");
    Stat s = lstat_of(sfx.at("R.TXT"));
    EXPECT_EQ(s.mode & 07777, 0444u);
    EXPECT_EQ(s.mtime, static_cast<long>(host_time_from_dos(OLDER_DATE)));
  }
}

// A FIFO, socket or device with an entry's name is never opened: the run would wait forever.
TEST(ExtractLinks, SpecialFilesAreNeverOpened) {
  struct Case {
    const char* label;
    ArchiveEntry e;
    std::vector<std::string> args;
    std::string said;
    int files;
  } cases[] = {
      {"file entry", entry("F.TXT", "new"), {"-y"}, "Can't open F.TXT\nSkipped F.TXT\n", 0},
      {"file entry under u",
       entry("F.TXT", "new"),
       {"-u", "-o", "-w"},
       "Can't open F.TXT\nSkipped F.TXT\n",
       0},
      {"file entry asked",
       entry("F.TXT", "new"),
       {"-w"},
       "F.TXT        exists, Overwrite? Can't open F.TXT\nSkipped F.TXT\n",
       0},
      {"directory entry",
       directory_entry("F.TXT"),
       {"-y"},
       "Can't make directory F.TXT\nSkipped F.TXT\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({c.e}));
    ASSERT_EQ(mkfifo(sfx.at("F.TXT").c_str(), 0666), 0);
    testing::RunSpec request;
    request.args = c.args;
    request.input = "y\n";
    request.cwd = sfx.run_dir;
    request.timeout_seconds = 10;
    auto r = testing::run_program(sfx.path, request);
    EXPECT_EQ(r.out, sfx.intro() + c.said + summary(c.files) + errors(1));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(S_ISFIFO(lstat_of(sfx.at("F.TXT")).mode));
  }
}

// In a folder with the sticky bit (a shared folder such as /tmp), a name that belongs to another
// user cannot be replaced by a file of one's own. A plain file of theirs that anyone may write
// is written in place; their link cannot be replaced, so its entry cannot be opened. Either way
// the run goes on, and nothing outside changes.
TEST(ExtractLinks, NamesOfAnotherUserInAStickyFolder) {
  SKIP_UNDER_WINE("Windows has no sticky folders and Wine no other users");
  if (getuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  const long nobody = 65534;
  Sfx sfx(archive({entry("OPEN.TXT", "new"), entry("LINK.TXT", "new"), entry("NEXT.TXT", "next")}));
  Elsewhere elsewhere(sfx);
  chmod(sfx.dir.path().c_str(), 0755);
  chmod(sfx.run_dir.c_str(), 01777);
  write_file(sfx.at("OPEN.TXT"), "old");
  chmod(sfx.at("OPEN.TXT").c_str(), 0666);
  ASSERT_EQ(symlink("../elsewhere/A.TXT", sfx.at("LINK.TXT").c_str()), 0);
  testing::RunSpec request;
  request.args = {"-y"};
  request.cwd = sfx.run_dir;
  request.user_id = nobody;
  auto r = testing::run_program(sfx.path, request);
  EXPECT_EQ(r.out, sfx.intro() + "Extracting OPEN.TXT, " + one_block() + "OK   \n" +
                       "Can't open LINK.TXT\nSkipped LINK.TXT\n" + "Extracting NEXT.TXT, " +
                       one_block() + "OK   \n" + summary(2) + errors(1));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(sfx.at("OPEN.TXT")), "new");
  EXPECT_EQ(read_file(sfx.at("NEXT.TXT")), "next");
  EXPECT_TRUE(S_ISLNK(lstat_of(sfx.at("LINK.TXT")).mode));
  EXPECT_EQ(names_in(sfx.run_dir), (std::vector<std::string>{"LINK.TXT", "NEXT.TXT", "OPEN.TXT"}));
  elsewhere.expect_untouched();
}

// Runs `body` as a user to whom permission bits apply (nobody, when the tests run as root) and
// returns its exit code.
int as_plain_user(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Where the folder takes no new file, the output file itself may be written in place, but
// only a plain file of one name: never through a link, never a file with other names.
TEST(ExtractLinks, FolderThatTakesNoNewFile) {
  testing::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string outside = dir / "outside.txt";
  write_file(outside, "outside");
  chmod(outside.c_str(), 0666);
  std::string folder = dir / "closed";
  mkdir(folder.c_str(), 0755);
  write_file(folder + "/PLAIN.TXT", "old");
  ASSERT_EQ(link(outside.c_str(), (folder + "/TWICE.TXT").c_str()), 0);
  ASSERT_EQ(symlink("../outside.txt", (folder + "/LINK.TXT").c_str()), 0);
  chmod((folder + "/PLAIN.TXT").c_str(), 0666);
  chmod(folder.c_str(), 0555);  // no new names in it

  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"PLAIN.TXT", true}, {"LINK.TXT", false}, {"TWICE.TXT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = as_plain_user([&] {
      OutputState output;
      if (!open_output_file(output, folder + "\\" + c.name)) return 1;
      if (write(output.output_fd, "new", 3) != 3) return 2;
      return complete_output_file(output) ? 0 : 3;
    });
    EXPECT_EQ(code, c.opens ? 0 : 1);
  }
  EXPECT_EQ(read_file(folder + "/PLAIN.TXT"), "new");
  EXPECT_EQ(read_file(outside), "outside");
  EXPECT_TRUE(S_ISLNK(lstat_of(folder + "/LINK.TXT").mode));
  chmod(folder.c_str(), 0755);
}

// The same, with the name changed between the look at it and its open, as a race would change
// it: only the very file looked at, still of one name, is emptied and written; a hard link to a
// file outside put in its place, another file, or a link is left as it is, and so is what it
// names.
std::string in_place_swap;  // what the hook puts in the name's place
std::string in_place_outside;

void swap_before_open(int folder_fd, const std::string& name) {
  if (in_place_swap.empty()) return;
  fchmod(folder_fd, 0755);
  if (in_place_swap != "other file") unlinkat(folder_fd, name.c_str(), 0);
  if (in_place_swap == "hard link")
    linkat(AT_FDCWD, in_place_outside.c_str(), folder_fd, name.c_str(), 0);
  if (in_place_swap == "link") symlinkat(in_place_outside.c_str(), folder_fd, name.c_str());
  if (in_place_swap == "other file") {
    // Made before the old one goes, so that it cannot take the old one's inode number.
    int fd = openat(folder_fd, "other", O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      (void)!write(fd, "other", 5);
      close(fd);
    }
    renameat(folder_fd, "other", folder_fd, name.c_str());
  }
  fchmod(folder_fd, 0555);
}

TEST(ExtractLinks, FileInPlaceChangedBeforeItsOpen) {
  struct Case {
    const char* swap;
    bool opens;
    const char* left;  // what the name holds afterwards
  } cases[] = {
      {"", true, "new"},
      {"hard link", false, "outside"},
      {"other file", false, "other"},
      {"link", false, "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.swap == '\0' ? "unchanged" : c.swap);
    testing::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    in_place_outside = dir / "outside.txt";
    write_file(in_place_outside, "outside");
    chmod(in_place_outside.c_str(), 0666);
    std::string folder = dir / "closed";
    mkdir(folder.c_str(), 0755);
    write_file(folder + "/PLAIN.TXT", "old");
    chmod((folder + "/PLAIN.TXT").c_str(), 0666);
    // The folder is the plain user's own, who may open it up again (as the race does) but makes
    // no new name in it while it is closed.
    if (getuid() == 0) {
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown((folder + "/PLAIN.TXT").c_str(), 65534, 65534), 0);
    }
    chmod(folder.c_str(), 0555);
    in_place_swap = c.swap;
    output_open_test_hook = swap_before_open;
    int code = as_plain_user([&] {
      OutputState output;
      if (!open_output_file(output, folder + "\\PLAIN.TXT")) return 1;
      if (write(output.output_fd, "new", 3) != 3) return 2;
      return complete_output_file(output) ? 0 : 3;
    });
    output_open_test_hook = nullptr;
    EXPECT_EQ(code, c.opens ? 0 : 1);
    EXPECT_EQ(read_file(folder + "/PLAIN.TXT"), c.left);
    EXPECT_EQ(read_file(in_place_outside), "outside");
    chmod(folder.c_str(), 0755);
  }
}

// In a folder with the sticky bit, a file of one's own is replaced by the complete new file;
// where another user has put a name of theirs there while it was written, the new file cannot
// take that name. Theirs stays, the new file goes, and the entry fails as if the name had been
// taken before the open (the run goes on): the disk is not full.
TEST(ExtractLinks, NameTakenByAnotherUserInAStickyFolderBeforeTheRename) {
  SKIP_UNDER_WINE("Windows has no sticky folders and Wine no other users");
  if (getuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  testing::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir / "shared";
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 01777);
  write_file(folder + "/NAME.TXT", "old");
  ASSERT_EQ(chown((folder + "/NAME.TXT").c_str(), 65534, 65534), 0);  // the runner's own
  int opened[2], swapped[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(swapped), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    OutputState output;
    if (!open_output_file(output, folder + "\\NAME.TXT")) _exit(10);
    if (write(output.output_fd, "new", 3) != 3) _exit(11);
    char go = 0;
    if (write(opened[1], "o", 1) != 1 || read(swapped[0], &go, 1) != 1) _exit(12);
    if (complete_output_file(output)) _exit(0);
    _exit(output.name_taken ? 1 : 2);
  }
  char go = 0;
  ASSERT_EQ(read(opened[0], &go, 1), 1);
  write_file(folder + "/theirs", "theirs");
  ASSERT_EQ(chown((folder + "/theirs").c_str(), 65533, 65533), 0);
  ASSERT_EQ(rename((folder + "/theirs").c_str(), (folder + "/NAME.TXT").c_str()), 0);
  ASSERT_EQ(write(swapped[1], "s", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  for (int fd : {opened[0], opened[1], swapped[0], swapped[1]}) close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: replaced, 1: name taken, 2: failed otherwise";
  EXPECT_EQ(read_file(folder + "/NAME.TXT"), "theirs");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"NAME.TXT"});  // nothing partial left
}

// The self-extractor run with `args` in its run folder until it asks "Overwrite? " (or ends);
// then `meanwhile` runs, `answer` is typed and the run is read to its end. Its standard output
// and exit code.
testing::RunResult run_with_answer_after(const Sfx& sfx, const std::vector<std::string>& args,
                                         const std::function<void()>& meanwhile,
                                         const std::string& answer) {
  const std::string question = "Overwrite? ";
  return run_answering(sfx, args, [&](const std::string& out, bool& last) {
    if (out.size() < question.size() ||
        out.compare(out.size() - question.size(), question.size(), question) != 0)
      return std::string();
    meanwhile();
    last = true;
    return answer;
  });
}

// The folders a run has reached stay the ones it writes into: moved away while the run waits
// for an answer, with a link to elsewhere put under the folder's name, the folder still gets
// the file asked about and the next one in it, and nothing is written through the link. Under
// Wine, which keeps the path of every file it opened and tells nothing more of a file made in a
// folder moved away from under it, only the second half holds: nothing goes through the link.
TEST(ExtractLinks, FolderMovedAwayDuringTheRunIsStillTheOneWrittenTo) {
  Sfx sfx(archive({entry("TOP\\A.TXT", "new a"), entry("TOP\\B.TXT", "new b")}));
  Elsewhere elsewhere(sfx);
  mkdir(sfx.at("TOP").c_str(), 0755);
  write_file(sfx.at("TOP/A.TXT"), "old a");
  set_mtime(sfx.at("TOP/A.TXT"), OLDER_DATE);
  bool swapped = false;
  auto r = run_with_answer_after(
      sfx, {"-w"},
      [&] {
        swapped = std::rename(sfx.at("TOP").c_str(), sfx.at("MOVED").c_str()) == 0 &&
                  symlink("../elsewhere", sfx.at("TOP").c_str()) == 0;
      },
      "y\n");
  ASSERT_TRUE(swapped) << r.out;
  elsewhere.expect_untouched();
  EXPECT_EQ(names_in(sfx.run_dir), (std::vector<std::string>{"MOVED", "TOP"}));
  if (testing::module_is_windows()) return;
  EXPECT_EQ(r.out, sfx.intro() + "TOP\\A.TXT    exists, Overwrite? Extracting TOP\\A.TXT, " +
                       one_block() + "OK   \n" + "Extracting TOP\\B.TXT, " + one_block() +
                       "OK   \n" + summary(2));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(names_in(sfx.at("MOVED")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(read_file(sfx.at("MOVED/A.TXT")), "new a");
  EXPECT_EQ(read_file(sfx.at("MOVED/B.TXT")), "new b");
}

}  // namespace
}  // namespace roriza
