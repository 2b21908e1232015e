/*
 * Switches the attached console to UTF-8 output and back, around each started program and at exit,
 * from one remembered code page.
 */
#include "platform/windows/console_code_page.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace roriza::windows {

namespace {

UINT console_own_code_page = 0;  // 0: the module changed none

void give_back_at_exit() {
  std::fflush(nullptr);  // what is still buffered is UTF-8
  give_console_its_code_page();
}

}  // namespace

void print_utf8_on_console() {
  UINT own = GetConsoleOutputCP();
  // The page is recorded only after the switch succeeds; with no console, or one already in UTF-8,
  // it stays 0 and the two functions below do nothing.
  if (own == 0 || own == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  console_own_code_page = own;
  std::atexit(give_back_at_exit);
}

void give_console_its_code_page() {
  if (console_own_code_page != 0) SetConsoleOutputCP(console_own_code_page);
}

void take_utf8_console_again() {
  if (console_own_code_page != 0) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace roriza::windows
