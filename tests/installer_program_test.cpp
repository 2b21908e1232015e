// Whole-program runs of what an installer carries in its extended records: an archive with the
// records prints what the same archive without them prints, for every command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;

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

}  // namespace
}  // namespace roriza
