// Running an archive's setup program on Windows, started and waited for as process_start.h says:
// a .bat or .cmd program runs in the command interpreter with every argument quoted so that none
// of its characters is read as a command.
#include "platform/setup_program.h"

#include "platform/windows/process_start.h"

namespace roriza {

SetupOutcome run_setup_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& folder) {
  SetupOutcome outcome;
  PROCESS_INFORMATION process;
  if (!windows::start_program(program, arguments, folder, process)) return outcome;
  outcome.started = true;
  DWORD exit_code = 0;
  if (!windows::wait_for_process(process, exit_code)) {
    outcome.broken = true;
    return outcome;
  }
  outcome.exit_code = static_cast<int>(exit_code);
  return outcome;
}

}  // namespace roriza
