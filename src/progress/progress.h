// Progress reports while an entry's data is copied or decoded: a self-overwriting percentage on
// the console, or with switch d a run of the display program "ZEP$DISP.EXE" from the current
// folder for every report. poll_keyboard is the once-per-entry break point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_header.h"

namespace roriza {

inline constexpr const char* DISPLAY_PROGRAM_NAME = "ZEP$DISP.EXE";

struct ProgressState {
  bool use_display_program = false;  // switch d
  bool no_indicator = false;         // switch i
  const std::string* program_path = nullptr;
  const ArchiveHeader* header = nullptr;  // entry_name and compressed_size of the current entry
  char command_mode = 'E';
  int32_t progress_total = 0;  // the original size of the entry being processed
};

void show_progress(const ProgressState& state, int32_t done);
// The six fields the display program receives for a report.
std::vector<std::string> display_program_arguments(const ProgressState& state, int32_t done);
void run_display_program(const std::string& file_name, const std::vector<std::string>& fields);
void poll_keyboard();

}  // namespace roriza
