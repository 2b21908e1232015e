// Running the display program on Windows: CreateProcess with the program's own name as the
// application (no search), a command line quoted as it is split again, the standard handles of
// descriptors 0 to 2, and a wait for its end or a break. A batch file runs in the command
// interpreter of the system folder, with arguments quoted so that none is read as a command.
#include "platform/child_program.h"

#include <windows.h>

#include "platform/break_signal.h"
#include "platform/windows/break_event.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr DWORD TERMINATION_GRACE_MS = 2000;

std::wstring command_interpreter() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length) + L"\\cmd.exe";
}

}  // namespace

bool run_child_program(const std::string& host_path, const std::vector<std::string>& arguments) {
  std::wstring program = windows::wide_name(host_path.c_str());
  for (wchar_t& c : program)
    if (c == L'/') c = L'\\';
  std::vector<std::wstring> wide_arguments;
  for (const std::string& a : arguments) wide_arguments.push_back(windows::wide_name(a.c_str()));
  std::wstring line;
  if (!windows::command_line(program, wide_arguments, line)) return false;
  std::wstring application = program;
  if (windows::is_batch_file(program)) {
    application = command_interpreter();
    if (application.empty()) return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = windows::handle_of(0);
  startup.hStdOutput = windows::handle_of(1);
  startup.hStdError = windows::handle_of(2);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  HANDLE waits[2] = {process.hProcess, windows::break_event()};
  DWORD count = waits[1] != nullptr ? 2 : 1;
  if (!break_pending()) WaitForMultipleObjects(count, waits, FALSE, INFINITE);
  if (break_pending() && WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    // The program shares the console and had the break too: it may end by itself.
    if (WaitForSingleObject(process.hProcess, TERMINATION_GRACE_MS) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace roriza
