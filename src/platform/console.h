// The console as the dialogue sees it: standard descriptors that are there from the start,
// standard input read one byte at a time, the raw-mode test (a terminal with canonical input
// switched off), the 5-second waits, and the switch that sends standard output to the null
// device and gives it back at exit.
#pragma once

namespace roriza {

inline constexpr int INPUT_END = -1;
inline constexpr int INPUT_INTERRUPTED = -2;

// Opens the null device on each standard descriptor (0 to 2) that is closed at start, so that no
// file or pipe the program opens later is taken for its standard input or output; without one,
// a descriptor that reads as an ended input and takes no writes.
void open_missing_standard_descriptors();
// True when standard input is a terminal whose canonical input is switched off.
bool console_input_is_raw();
// The next byte of standard input, INPUT_END at its end, INPUT_INTERRUPTED after a signal.
int read_console_byte();
// Waits whole seconds; returns early when a signal arrives.
void wait_seconds(unsigned seconds);
// True when the locale (LC_ALL, else LC_CTYPE, else LANG) says the terminal takes UTF-8.
bool console_takes_utf8();
// True when standard output is a terminal (on Windows a console).
bool standard_output_is_console();
// The host name of the null device: /dev/null, NUL on Windows.
extern const char* const NULL_DEVICE;

// Sends standard output to the null device; restore_standard_output gives it back. False, with
// standard output left as it was, where there is no null device.
bool suppress_standard_output();
void restore_standard_output();

}  // namespace roriza
