// Names matched without regard to case while a run makes them: a folder or file made by an
// earlier entry is found again in any spelling, an existing name in another case is the one
// replaced, and an exact name wins over a case variant.
#include "platform/output_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::write_file;

TEST(OutputTree, NamesFoundInAnySpelling) {
  struct Case {
    const char* label;
    std::vector<std::string> existing;  // files made in the run folder first
    std::vector<ArchiveEntry> entries;
    std::vector<std::string> top;                               // names in the run folder
    std::vector<std::pair<std::string, std::string>> contents;  // path, bytes
  } cases[] = {
      {"folder made by the run, found in other cases",
       {},
       {entry("SUB\\A.TXT", "a"), entry("sub\\B.TXT", "b"), entry("Sub\\a.txt", "A2")},
       {"SUB"},
       {{"SUB/A.TXT", "A2"}, {"SUB/B.TXT", "b"}}},
      {"file made by the run, replaced in another case",
       {},
       {entry("ONE.TXT", "first"), entry("one.txt", "second")},
       {"ONE.TXT"},
       {{"ONE.TXT", "second"}}},
      {"existing name in another case",
       {"Mixed.Txt", "other.txt"},
       {entry("MIXED.TXT", "new")},
       {"Mixed.Txt", "other.txt"},
       {{"Mixed.Txt", "new"}, {"other.txt", "old"}}},
      {"exact name first",
       {"exact", "EXACT"},
       {entry("EXACT", "new")},
       {"EXACT", "exact"},
       {{"EXACT", "new"}, {"exact", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive(c.entries));
    for (const std::string& name : c.existing) write_file(sfx.at(name), "old");
    auto r = sfx.run({"-x", "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(summary(static_cast<int>(c.entries.size()))), std::string::npos);
    EXPECT_EQ(names_in(sfx.run_dir), c.top);
    for (const auto& [path, bytes] : c.contents) EXPECT_EQ(read_file(sfx.at(path)), bytes) << path;
  }
}

// Between the walk that found a folder missing and its making, another program may put something
// in its place: a folder is taken as made, and the next walk goes on through it; a file or a link
// is a failure, and nothing is made through the link.
TEST(OutputTree, NameThatAppearsBeforeTheFolderIsMade) {
  struct Case {
    const char* label;
    const char* put;  // what appears at dir/SUB: "folder", "file", "link" or nothing
    bool made;
  } cases[] = {
      {"nothing", "", true},
      {"a folder", "folder", true},
      {"a file", "file", false},
      {"a link to a folder", "link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    mkdir((dir / "elsewhere").c_str(), 0755);
    OutputTree tree;
    const std::string path = dir.path() + "\\SUB\\F.TXT";
    size_t stop_end = 0;
    ASSERT_EQ(tree.walk(path, dir.path().size(), false, stop_end), Reach::missing);
    const std::string sub = dir / "SUB";
    if (std::string(c.put) == "folder") mkdir(sub.c_str(), 0755);
    if (std::string(c.put) == "file") write_file(sub, "in the way");
    if (std::string(c.put) == "link") {
      ASSERT_EQ(symlink("elsewhere", sub.c_str()), 0);
    }
    EXPECT_EQ(tree.make_folder(), c.made);
    if (!c.made) continue;
    ASSERT_EQ(tree.walk(path, dir.path().size(), false, stop_end), Reach::reached);
    Place place = tree.find_last(path);
    EXPECT_EQ(place.kind, NodeKind::missing);
    EXPECT_EQ(place.name, "F.TXT");
    struct stat folder;
    ASSERT_EQ(fstat(place.folder_fd, &folder), 0);
    struct stat expected;
    ASSERT_EQ(lstat(sub.c_str(), &expected), 0);
    EXPECT_EQ(folder.st_ino, expected.st_ino);
  }
}

}  // namespace
}  // namespace roriza
