// The console percentage: ratio of bytes done over the entry's size in whole percent, four
// columns, a percent sign and five backspaces; switch i turns it off.
#include "progress/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace roriza {
namespace {

std::string shown(ProgressState& state, std::initializer_list<int32_t> reports) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  for (int32_t done : reports) show_progress(state, done);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(Progress, PercentageOverwritesItself) {
  ArchiveHeader header;
  std::string path = "/x/setup";
  ProgressState state;
  state.header = &header;
  state.program_path = &path;
  state.progress_total = 100000;
  const std::string back = "\b\b\b\b\b";
  EXPECT_EQ(shown(state, {0, 26624, 53248, 79872, 100000, 100000}),
            "   0%" + back + "  26%" + back + "  53%" + back + "  79%" + back + " 100%" + back +
                " 100%" + back);
  state.progress_total = 0;
  EXPECT_EQ(shown(state, {0, 0}), "   0%" + back + "   0%" + back);
  state.progress_total = 10;
  // No upper cap; the ratio is taken in 16 bits: 100000 thousandths leave 34464.
  EXPECT_EQ(shown(state, {1000}), "3446%" + back);
  state.no_indicator = true;
  EXPECT_EQ(shown(state, {0, 5}), "");
}

TEST(Progress, DisplayProgramFields) {
  ArchiveHeader header;
  std::snprintf(header.entry_name, sizeof header.entry_name, "DOC\\A.TXT");
  header.compressed_size = 77;
  std::string path = "/x/setup";
  ProgressState state;
  state.header = &header;
  state.program_path = &path;
  state.progress_total = 1234;
  state.command_mode = 'T';
  EXPECT_EQ(display_program_arguments(state, 99),
            (std::vector<std::string>{"/x/setup", "DOC\\A.TXT", "1234", "99", "77", "T"}));
}

}  // namespace
}  // namespace roriza
