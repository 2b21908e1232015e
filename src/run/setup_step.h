// The setup step of an installer: after an extraction that ended with no error and no entry
// skipped, the archive's setup command is asked about ("Run %s? ", switch y answers it) and
// run from the folder the files went into; its exit code becomes the run's. Never after t, l or
// v, after a seal skipped with switch s, or when the program was not extracted in this run.
#pragma once

#include <string>

#include "run/run_state.h"

namespace roriza {

// For the help text: when the program's own archive has a setup command, how it is asked about
// and how to extract without running it; nothing for any other archive, or none.
void print_setup_help(RunState& run, const std::string& program_path);
// For an archive that extracts into a temporary folder, when no target directory was given:
// makes the private folder and takes it as the target, where no file is asked about (as with
// switches m and o). It is removed at exit.
void start_temporary_folder(RunState& run);
// Notes the entry just extracted when it is the setup command's program.
void note_setup_program(RunState& run);
// The step itself, once the summary is printed; the run's exit code. A program that cannot be
// started ends the run through the fatal path; a break while it runs ends it as any break.
int run_setup_step(RunState& run);

}  // namespace roriza
