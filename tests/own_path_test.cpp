// The program's own path from the name it was started by, as used where /proc is missing: the
// search path is walked as the C library's execvp walks it, and the result is a full path with
// symbolic links resolved.
#include "platform/own_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

using testing::TempDir;
using testing::write_file;

// Runs the test body in `folder` and goes back where it was.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    char here[4096];
    previous_ = getcwd(here, sizeof here) != nullptr ? here : "/";
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(previous_.c_str()), 0); }

 private:
  std::string previous_;
};

TEST(OwnPath, FromTheStartingName) {
  TempDir dir;
  for (const char* folder : {"plain", "exec", "deep", "deep/er", "holder", "holder/prog"})
    mkdir((dir / folder).c_str(), 0755);
  write_file(dir / "plain/prog", "not executable");
  chmod((dir / "plain/prog").c_str(), 0644);
  write_file(dir / "exec/prog", "executable");
  chmod((dir / "exec/prog").c_str(), 0755);
  write_file(dir / "deep/er/tool", "executable");
  chmod((dir / "deep/er/tool").c_str(), 0755);
  ASSERT_EQ(symlink((dir / "deep/er/tool").c_str(), (dir / "exec/link").c_str()), 0);
  write_file(dir / "here", "executable");
  chmod((dir / "here").c_str(), 0755);

  struct Case {
    const char* argv0;
    std::string search_path;  // "-" for none (PATH unset)
    std::string expected;
  };
  const std::string plain = dir / "plain";
  const std::string exec = dir / "exec";
  const std::string holder = dir / "holder";
  const std::vector<Case> cases = {
      // A name with a slash is taken as it stands, relative to the current folder.
      {"./here", "", dir / "here"},
      {"deep/er/tool", "-", dir / "deep/er/tool"},
      {"exec/../here", "", dir / "here"},
      // Without one, the first executable regular file on the search path.
      {"prog", plain + ":" + exec, dir / "exec/prog"},
      {"prog", holder + ":" + exec, dir / "exec/prog"},
      {"link", exec, dir / "deep/er/tool"},
      // An empty folder on the search path is the current one.
      {"here", plain + "::" + exec, dir / "here"},
      {"here", "", dir / "here"},
      // Found nowhere on the path: the current folder's file, or the name unchanged.
      {"here", exec, dir / "here"},
      {"missing", exec, "missing"},
      {"sub/missing", exec, "sub/missing"},
      {"", exec, "RORIZA.EXE"},
      {nullptr, exec, "RORIZA.EXE"},
  };
  InFolder in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argv0 != nullptr ? c.argv0 : "(null)") + " on " + c.search_path);
    const char* search_path = c.search_path == "-" ? nullptr : c.search_path.c_str();
    EXPECT_EQ(program_path_from_name(c.argv0, search_path), c.expected);
  }
}

}  // namespace
}  // namespace roriza
