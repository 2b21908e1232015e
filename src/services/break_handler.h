// on_break: how a break (Ctrl-C, SIGTERM, SIGHUP) ends the run: "\nBreak signaled!\n" and exit
// code 1 through the ordinary exit path, so the exit-time clean-up deletes a partly written
// file. poll_break is the break point that every long or blocking step calls.
#pragma once

namespace roriza {

[[noreturn]] void on_break();
inline void poll_break();

}  // namespace roriza

#include "platform/break_signal.h"

namespace roriza {
inline void poll_break() {
  if (break_pending()) on_break();
}
}  // namespace roriza
