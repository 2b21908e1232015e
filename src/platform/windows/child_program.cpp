// Running the display program on Windows, started and waited for as process_start.h says.
#include "platform/child_program.h"

#include "platform/file_info.h"
#include "platform/windows/process_start.h"

namespace roriza {

bool can_run_program(const std::string& host_path) {
  FileInfo info;
  return look_at_path(host_path, true, info) && info.kind == NodeKind::regular;
}

bool run_child_program(const std::string& host_path, const std::vector<std::string>& arguments) {
  PROCESS_INFORMATION process;
  if (!windows::start_program(host_path, arguments, "", process)) return false;
  DWORD exit_code;
  windows::wait_for_process(process, exit_code);
  return true;
}

}  // namespace roriza
