// The console's output code page, which the module shares with the shell that started it and
// with the programs it starts: UTF-8 while the module itself prints, and the console's own again
// while a started program runs and once the module ends.
#pragma once

namespace roriza::windows {

// Sets UTF-8 as the output code page of the console attached, remembering the console's own,
// which is given back at exit. Nothing without a console.
void print_utf8_on_console();
// While a started program runs: the console's own code page, then UTF-8 again.
void give_console_its_code_page();
void take_utf8_console_again();

}  // namespace roriza::windows
