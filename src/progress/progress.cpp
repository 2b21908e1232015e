#include "progress/progress.h"

#include <cstdio>
#include <cstring>

#include "platform/child_program.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "progress/ratio.h"
#include "services/break_handler.h"

namespace roriza {

void poll_keyboard() {
  poll_break();
}

std::vector<std::string> display_program_arguments(const ProgressState& state, int32_t done) {
  return {*state.program_path,
          state.header->entry_name,
          std::to_string(state.progress_total),
          std::to_string(done),
          std::to_string(state.header->compressed_size),
          std::string(1, state.command_mode)};
}

void run_display_program(const std::string& file_name, const std::vector<std::string>& fields) {
  // Looked for in the current folder only, under its name (matched without regard to case).
  std::string path = host_path(file_name);
  if (path.find('/') == std::string::npos) path = "./" + path;
  if (!can_run_program(path)) return;
  std::fflush(nullptr);
  run_child_program(path, fields);
  // A break while the program ran (also at the end mark, after the last entry) ends the run.
  poll_break();
}

void show_progress(const ProgressState& state, int32_t done) {
  if (state.use_display_program) {
    poll_keyboard();
    if (std::strcmp(state.header->entry_name, DISPLAY_PROGRAM_NAME) == 0) return;
    run_display_program(DISPLAY_PROGRAM_NAME, display_program_arguments(state, done));
    return;
  }
  // On a console what was printed shows while the entry is worked on.
  static const bool console = standard_output_is_console();
  if (!state.no_indicator) {
    unsigned percent = ratio_permille(done, state.progress_total) / 10u;
    std::printf("%4d%%\b\b\b\b\b", static_cast<int>(percent));
  }
  if (console) std::fflush(stdout);
}

}  // namespace roriza
