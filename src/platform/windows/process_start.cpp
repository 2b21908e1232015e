/*
 * Launches a child process on this process's standard handles and waits for it to end. The first
 * function settles the application path and command line, gives the console its own code page back
 * and creates the process. The second takes over the resulting handles, closes them and returns
 * the console to UTF-8. Each successful start therefore needs exactly one wait.
 */
#include "platform/windows/process_start.h"

#include "platform/break_signal.h"
#include "platform/windows/break_event.h"
#include "platform/windows/command_line.h"
#include "platform/windows/console_code_page.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/wide_names.h"

namespace roriza::windows {

namespace {

inline constexpr DWORD TERMINATION_GRACE_MS = 2000;

std::wstring command_interpreter() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A buffer that is too small yields the size needed, not an error, hence the upper check.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length) + L"\\cmd.exe";
}

std::wstring backslashed(const std::string& path) {
  std::wstring wide = wide_name(path.c_str());
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

}  // namespace

bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder, PROCESS_INFORMATION& process) {
  std::wstring name = backslashed(program);
  std::wstring directory = backslashed(folder);
  // A relative name is the program's in the folder it runs in.
  bool relative = name.size() < 2 || (name[1] != L':' && name[0] != L'\\');
  // For example, `bin/run.exe` in `C:/app` becomes `C:\app\bin\run.exe`, while `C:\run.exe` stays
  // as it is.
  std::wstring application = relative && !directory.empty() ? directory + L"\\" + name : name;
  std::vector<std::wstring> wide_arguments;
  for (const std::string& a : arguments) wide_arguments.push_back(wide_name(a.c_str()));
  std::wstring line;
  // Built before the interpreter replaces `application`, which must still name the batch file
  // here.
  if (!command_line(application, wide_arguments, line)) return false;
  if (is_batch_file(application)) {
    application = command_interpreter();
    if (application.empty()) return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handle_of(0);
  startup.hStdOutput = handle_of(1);
  startup.hStdError = handle_of(2);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // CreateProcessW may write into its command line, so it gets a terminated copy of its own.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  process = {};
  // The program prints in the console's own code page, as it would without the module.
  give_console_its_code_page();
  bool started =
      CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &process) != 0;
  // No wait follows a failed start, so the console is restored here.
  if (!started) take_utf8_console_again();
  return started;
}

bool wait_for_process(PROCESS_INFORMATION& process, DWORD& exit_code) {
  CloseHandle(process.hThread);
  HANDLE waits[2] = {process.hProcess, break_event()};
  DWORD count = waits[1] != nullptr ? 2 : 1;
  if (!break_pending()) WaitForMultipleObjects(count, waits, FALSE, INFINITE);
  // A zero timeout only polls: a program already finished counts as ended by itself, even if a
  // break came too.
  bool ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
  if (!ended) {
    if (WaitForSingleObject(process.hProcess, TERMINATION_GRACE_MS) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 1);
    // TerminateProcess returns before the process is gone.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  take_utf8_console_again();
  exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  return ended;
}

}  // namespace roriza::windows
