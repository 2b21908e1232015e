// Starting and waiting for a program on Windows, for the display program and the setup program:
// CreateProcessW with the program's own file as the application (no search of PATH), a command
// line quoted as it is split again (a batch file through the command interpreter of the system
// folder), the standard handles of descriptors 0 to 2, and a wait that a break ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace roriza::windows {

// Starts `program` (a host path) with `arguments` in `folder` (empty: the current one); false
// when it cannot be started safely or at all.
bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder, PROCESS_INFORMATION& process);
// Waits for the process to end; true with its exit code when it ended by itself, false when a
// break ended the wait: the program (which shares the console and had the break too) is given
// two seconds to end, then terminated. The handles are closed either way.
bool wait_for_process(PROCESS_INFORMATION& process, DWORD& exit_code);

}  // namespace roriza::windows
