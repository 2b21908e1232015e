// The break on Windows: a console control handler (Ctrl-C, Ctrl-Break, the console closed, the
// user logging off or the system shutting down) raises the flag, sets the break event, and
// cancels a read the main thread is blocked in, so that the run sees the break at its next
// break point and ends through the ordinary exit path.
#include "platform/break_signal.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/break_event.h"

namespace roriza {

namespace {

std::atomic<bool> break_flag{false};
std::atomic<bool> ignoring{false};
HANDLE event = nullptr;
HANDLE main_thread = nullptr;

BOOL WINAPI on_console_event(DWORD kind) {
  if (ignoring.load()) return TRUE;
  break_flag.store(true);
  if (event != nullptr) SetEvent(event);
  if (main_thread != nullptr) CancelSynchronousIo(main_thread);
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
    // The process ends when the handler returns: the main thread gets the time to clean up.
    Sleep(4000);
  }
  return TRUE;
}

}  // namespace

namespace windows {

HANDLE break_event() {
  return event;
}

}  // namespace windows

void install_break_handler() {
  if (event == nullptr) event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (main_thread == nullptr)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool break_pending() {
  return break_flag.load();
}

int break_wakeup_fd() {
  return -1;
}

void ignore_break_signals() {
  ignoring.store(true);
}

}  // namespace roriza
