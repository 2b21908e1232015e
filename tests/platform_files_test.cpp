// The platform's calls on files and folders as the extraction relies on them: what a look finds,
// when two looks saw the same file, folders opened through no link, names made, renamed and
// removed in an open folder, the exclusive new file and the in-place reopen that refuses any
// file but the one looked at, and the names a folder with the sticky bit keeps from this user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_info.h"
#include "platform/folder_names.h"
#include "platform/output_file.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::path_exists;
using testing::read_file;
using testing::write_file;

// A scratch folder, held open as the extraction holds the folders it writes into.
struct OpenFolder {
  // Declared before fd because members are initialised in declaration order and fd opens this
  // folder's path. On the way out the destructor body runs before dir is destroyed, so the
  // descriptor is closed while the folder object still exists.
  testing::TempDir dir;
  int fd = open_folder(dir.path());
  ~OpenFolder() {
    // A failed open leaves fd negative, and then there is nothing to close.
    if (fd >= 0) close_handle(fd);
  }
  std::string at(const std::string& name) const { return dir / name; }
};

TEST(PlatformFiles, LooksTellKindSizeLinksAndPermissions) {
  OpenFolder folder;
  ASSERT_GE(folder.fd, 0);
  write_file(folder.at("file"), "12345");
  // Set by chmod, since a mode given at creation is cut by the umask and the exact bits are
  // compared below.
  ASSERT_EQ(chmod(folder.at("file").c_str(), 0640), 0);
  // A second hard link, so that the link count expected for "file" is 2 and not the 1 of a plain
  // new file.
  ASSERT_EQ(link(folder.at("file").c_str(), folder.at("second").c_str()), 0);
  ASSERT_EQ(mkdir(folder.at("shared").c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.at("shared").c_str(), 01777), 0);
  ASSERT_EQ(symlink("file", folder.at("link").c_str()), 0);
  struct stat status;
  ASSERT_EQ(stat(folder.at("file").c_str(), &status), 0);

  struct Case {
    const char* name;
    NodeKind kind;
    // The link's size is the length of its target text: "file" gives 4. A folder's size depends on
    // the file system, hence the -1.
    int64_t size;  // -1: not compared
    // The empty folder counts 2 as well: its name in the parent and its own "." entry.
    uint64_t links;
    Permissions permissions;
    bool sticky;
  } cases[] = {
      {"file", NodeKind::regular, 5, 2, 0640, false},
      {"shared", NodeKind::directory, -1, 2, 01777, true},
      {"link", NodeKind::link, 4, 1, 0777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileInfo info;
    // The "link" row expects the link's own kind and size, so this look must not follow a link in
    // the last place.
    ASSERT_TRUE(look_in_folder(folder.fd, c.name, info));
    EXPECT_EQ(info.kind, c.kind);
    if (c.size >= 0) {
      EXPECT_EQ(info.size, c.size);
    }
    EXPECT_EQ(info.links, c.links);
    EXPECT_EQ(info.permissions, c.permissions);
    EXPECT_EQ(info.sticky, c.sticky);
    EXPECT_TRUE(info.has_owner);
    EXPECT_EQ(info.owner, static_cast<uint32_t>(geteuid()));
  }

  // The same file by every way of looking at it; a link followed only where asked.
  FileInfo by_name, by_path, through_link, opened;
  ASSERT_TRUE(look_in_folder(folder.fd, "file", by_name));
  ASSERT_TRUE(look_at_path(folder.at("file"), false, by_path));
  ASSERT_TRUE(look_at_path(folder.at("link"), true, through_link));
  int fd = open_for_reading(folder.at("file"));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(look_at_open(fd, opened));
  EXPECT_TRUE(close_handle(fd));
  for (const FileInfo* info : {&by_path, &through_link, &opened}) {
    EXPECT_EQ(info->kind, NodeKind::regular);
    EXPECT_EQ(info->device, static_cast<uint64_t>(status.st_dev));
    EXPECT_EQ(info->index, static_cast<uint64_t>(status.st_ino));
    // Equality with the look by name ties all the ways of looking together: a descriptor's facts
    // can be held against facts gathered earlier by name, which the in-place reopen depends on.
    EXPECT_TRUE(same_file_version(*info, by_name));
  }
  // Seconds and nanoseconds are both held against stat, because a version check that lost the
  // nanoseconds would miss a second write within the same second.
  EXPECT_EQ(by_name.modified.seconds, status.st_mtim.tv_sec);
  EXPECT_EQ(by_name.modified.nanoseconds, status.st_mtim.tv_nsec);
  EXPECT_EQ(by_name.changed.seconds, status.st_ctim.tv_sec);
  EXPECT_EQ(by_name.changed.nanoseconds, status.st_ctim.tv_nsec);

  FileInfo none;
  // Cleared first so that an ENOENT left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_FALSE(look_in_folder(folder.fd, "missing", none));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(look_at_path(folder.at("missing"), true, none));
}

TEST(PlatformFiles, SameFileVersionWeighsEveryFactOfTheFile) {
  // Filled by hand rather than from a real file, so that each change below is the only difference
  // between the two sides.
  FileInfo first;
  first.kind = NodeKind::regular;
  first.device = 3;
  first.index = 77;
  first.links = 1;
  first.size = 100;
  first.modified = {1700000000, 5};
  first.changed = {1700000001, 6};
  first.permissions = 0644;
  const std::pair<const char*, std::function<void(FileInfo&)>> changes[] = {
      {"another device", [](FileInfo& i) { i.device = 4; }},
      {"another file", [](FileInfo& i) { i.index = 78; }},
      {"another size", [](FileInfo& i) { i.size = 101; }},
      {"written in the same second", [](FileInfo& i) { i.modified.nanoseconds = 9; }},
      {"written later", [](FileInfo& i) { i.modified.seconds += 1; }},
      {"status changed in the same second", [](FileInfo& i) { i.changed.nanoseconds = 7; }},
      {"status changed later", [](FileInfo& i) { i.changed.seconds += 2; }},
  };
  EXPECT_TRUE(same_file_version(first, first));
  for (const auto& [what, change] : changes) {
    FileInfo second = first;
    change(second);
    EXPECT_FALSE(same_file_version(first, second)) << what;
    // Asked in both orders, so that a one-sided comparison fails: with modified seconds of
    // 1700000000 and 1700000001, a test for "not newer" would pass one way round.
    EXPECT_FALSE(same_file_version(second, first)) << what;
  }
}

TEST(PlatformFiles, FoldersAreOpenedThroughALinkOnlyWhereFollowed) {
  OpenFolder folder;
  ASSERT_EQ(mkdir(folder.at("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", folder.at("alias").c_str()), 0);
  write_file(folder.at("plain"), "x");
  struct Case {
    const char* name;
    bool follow;
    int error;  // 0: opens
  } cases[] = {
      {"real", false, 0},       {"alias", true, 0},         {"alias", false, ELOOP},
      {"plain", true, ENOTDIR}, {"missing", false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : " not followed"));
    errno = 0;
    int fd = open_folder_in(folder.fd, c.name, c.follow);
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      FileInfo info;
      // Looks through the descriptor itself, so for "alias" it shows that the folder behind the
      // link was opened and not the link.
      ASSERT_TRUE(look_at_open(fd, info));
      EXPECT_EQ(info.kind, NodeKind::directory);
      close_handle(fd);
    } else {
      EXPECT_LT(fd, 0);
      // A link not followed fails as a loop or, with O_DIRECTORY, as no folder.
      if (c.error == ELOOP) {
        EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
      } else {
        EXPECT_EQ(errno, c.error);
      }
    }
  }
  EXPECT_LT(open_folder(folder.at("missing")), 0);
}

TEST(PlatformFiles, NamesAreMadeRenamedAndRemovedInTheOpenFolder) {
  OpenFolder folder;
  ASSERT_GE(folder.fd, 0);
  ASSERT_TRUE(make_folder_in(folder.fd, "made", 0700));
  FileInfo info;
  ASSERT_TRUE(look_in_folder(folder.fd, "made", info));
  EXPECT_EQ(info.kind, NodeKind::directory);
  errno = 0;
  // A name already taken is a failure even when it is a folder, so a caller who accepts an
  // existing folder has to check errno for EEXIST.
  EXPECT_FALSE(make_folder_in(folder.fd, "made", 0700));
  EXPECT_EQ(errno, EEXIST);

  write_file(folder.at("old"), "old");
  write_file(folder.at("new"), "new");
  // The rename replaces an existing target: "old" then holds the bytes of "new", and the name
  // "new" is gone.
  ASSERT_TRUE(rename_in_folder(folder.fd, "new", "old"));
  EXPECT_EQ(read_file(folder.at("old")), "new");
  EXPECT_FALSE(path_exists(folder.at("new")));
  ASSERT_TRUE(remove_in_folder(folder.fd, "old"));
  EXPECT_FALSE(path_exists(folder.at("old")));
  EXPECT_FALSE(remove_in_folder(folder.fd, "old"));

  // The folder is the one held open: a name made after its path moved lands in it.
  ASSERT_EQ(rename(folder.at("made").c_str(), folder.at("moved").c_str()), 0);
  int made = open_folder_in(folder.fd, "moved", false);
  ASSERT_GE(made, 0);
  // Moved again after it was opened. The path "moved" no longer exists, so the file can only
  // arrive in "gone" if the creation goes by the descriptor.
  ASSERT_EQ(rename(folder.at("moved").c_str(), folder.at("gone").c_str()), 0);
  int fd = create_file_in(made, "inside");
  ASSERT_GE(fd, 0);
  close_handle(fd);
  EXPECT_TRUE(path_exists(folder.at("gone/inside")));
  std::vector<std::string> names;
  ASSERT_TRUE(list_folder(made, names));
  // A folder is listed in no promised order, so the names are sorted before comparing. "." and
  // ".." are part of the list, and callers have to skip them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "inside"}));
  close_handle(made);
}

TEST(PlatformFiles, NewFileIsMadeOnlyWhereNoNameIs) {
  OpenFolder folder;
  testing::TempDir elsewhere;
  write_file(folder.at("taken"), "kept");
  // The link's target is missing, but the link itself takes the name, so exclusive creation must
  // fail with EEXIST. Creation that followed the link would make the file in the other folder.
  ASSERT_EQ(symlink((elsewhere / "target").c_str(), folder.at("dangling").c_str()), 0);
  const std::string names[] = {"taken", "dangling"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_LT(create_file_in(folder.fd, name.c_str()), 0);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(read_file(folder.at("taken")), "kept");
  EXPECT_FALSE(path_exists(elsewhere / "target"));  // nothing made through the link

  int fd = create_file_in(folder.fd, "fresh");
  ASSERT_GE(fd, 0);
  // Set through the descriptor, so the result is exactly 0600 whatever mode the file was created
  // with.
  ASSERT_TRUE(set_open_file_permissions(fd, 0600));
  FileInfo info;
  ASSERT_TRUE(look_at_open(fd, info));
  EXPECT_EQ(info.kind, NodeKind::regular);
  EXPECT_EQ(info.permissions, 0600u);
  EXPECT_TRUE(close_handle(fd));
}

TEST(PlatformFiles, InPlaceReopenTakesOnlyTheFileLookedAt) {
  struct Case {
    const char* label;
    // What happens to "out" between the look and the reopen.
    std::function<void(const std::string& folder)> meanwhile;
    bool reopened;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, true},
      {"another file put in its place",
       [](const std::string& f) {
         write_file(f + "/other", "other");
         ASSERT_EQ(rename((f + "/other").c_str(), (f + "/out").c_str()), 0);
       },
       false},
      {"a second name given to it",
       [](const std::string& f) {
         // Same file and same bytes, but its link count goes from 1 to 2 and its status change
         // time moves. Writing in place would also change what the other name shows.
         ASSERT_EQ(link((f + "/out").c_str(), (f + "/also").c_str()), 0);
       },
       false},
      {"a link put in its place",
       [](const std::string& f) {
         // The link leads back to the file that was looked at, now called "kept", so a reopen that
         // followed it would reach the same device and index.
         ASSERT_EQ(rename((f + "/out").c_str(), (f + "/kept").c_str()), 0);
         ASSERT_EQ(symlink("kept", (f + "/out").c_str()), 0);
       },
       false},
      {"a FIFO put in its place",
       [](const std::string& f) {
         ASSERT_EQ(unlink((f + "/out").c_str()), 0);
         // Opening a FIFO for writing alone normally waits for a reader. None exists here, so a
         // reopen that blocked would hang the test.
         ASSERT_EQ(mkfifo((f + "/out").c_str(), 0644), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenFolder folder;
    write_file(folder.at("out"), "old bytes");
    FileInfo looked;
    ASSERT_TRUE(look_in_folder(folder.fd, "out", looked));
    c.meanwhile(folder.dir.path());
    int fd = reopen_in_place(folder.fd, "out", looked);
    if (c.reopened) {
      ASSERT_GE(fd, 0);
      // The 9 old bytes are gone as soon as the reopen succeeds, so a caller must be ready to
      // write the whole file anew.
      EXPECT_EQ(read_file(folder.at("out")), "");  // emptied for its new bytes
      close_handle(fd);
      continue;
    }
    EXPECT_LT(fd, 0);
    // Whatever is there now is left as it is.
    for (const char* name : {"out", "also", "kept"}) {
      struct stat status;
      // lstat does not follow the link put at "out", and the regular-file check also skips the
      // FIFO, whose reading would block. Names a case never made are passed over.
      if (lstat(folder.at(name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        // An empty file here would mean the reopen had truncated before it compared the file with
        // the earlier look.
        EXPECT_NE(read_file(folder.at(name)), "") << name;
      }
    }
  }
}

// The rule of folders with the sticky bit, held against the system's own: for each owner of the
// folder and of the name, and each user who runs, the name is kept exactly when that user's file
// cannot be renamed over it.
TEST(PlatformFiles, StickyFolderKeepsTheNamesOfOthersOnly) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make the files of other users";
  // The two ordinary ids need only differ from each other and from root; chown and setuid take
  // numbers without an account behind them.
  constexpr uid_t ROOT = 0, RUNNER = 65534, OTHER = 65533;
  struct Case {
    const char* label;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t name_owner;
    uid_t runner;
    bool kept;
  } cases[] = {
      {"another's name in a shared folder", 01777, ROOT, OTHER, RUNNER, true},
      {"one's own name there", 01777, ROOT, RUNNER, RUNNER, false},
      {"another's name in one's own folder", 01777, RUNNER, OTHER, RUNNER, false},
      {"another's name in another's folder", 01777, OTHER, OTHER, RUNNER, true},
      {"the superuser", 01777, OTHER, OTHER, ROOT, false},
      {"no sticky bit", 0777, ROOT, OTHER, RUNNER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    std::string folder = dir / "shared";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_file(folder + "/name", "theirs");
    ASSERT_EQ(chown((folder + "/name").c_str(), c.name_owner, c.name_owner), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    // The runner needs search permission on the outer folder to reach "shared" by its path.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The identity is dropped in a child because a root process that calls setuid cannot go back,
    // and the parent needs root for the next case.
    pid_t pid = fork();
    if (pid == 0) {
      // The group goes first: once setuid has given up root, the process may no longer change its
      // group.
      if (c.runner != 0 && (setgid(c.runner) != 0 || setuid(c.runner) != 0)) _exit(90);
      int fd = open_folder(folder);
      FileInfo name;
      if (fd < 0 || !look_in_folder(fd, "name", name)) _exit(91);
      // The runner's own file is the source of the rename, so the sticky bit can only object to
      // the name being replaced.
      int made = create_file_in(fd, "mine");
      if (made < 0) _exit(92);
      close_handle(made);
      // Asked before the rename, which may replace the very name in question.
      bool kept = name_kept_by_folder(fd, name);
      bool replaced = rename_in_folder(fd, "mine", "name");
      // Packs both answers into the exit code: 2 for kept and refused, 1 for free and replaced. A
      // 0 or 3 means the function and the system disagree. _exit keeps the child from running the
      // parent's cleanup.
      _exit((kept ? 2 : 0) + (replaced ? 1 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    // Codes 90 to 92 report a failed preparation in the child and lie clear of the answers 0 to 3.
    ASSERT_LT(code, 90) << "the run as the user failed: " << code;
    EXPECT_EQ((code & 2) != 0, c.kept);
    EXPECT_EQ((code & 1) != 0, !c.kept) << "the system decided otherwise";
  }
}

}  // namespace
}  // namespace roriza
