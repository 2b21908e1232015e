// The break: SIGINT, SIGTERM and SIGHUP only raise a flag (the handler is async-signal-safe:
// no stdio, no allocation) and interrupt blocking calls. The run polls the flag at its break
// points and then ends through the ordinary exit path. SIGPIPE, a standard output that was
// closed at its other end, is a break too: the write fails, the run ends as for any break.
#pragma once

namespace roriza {

void install_break_handler();
bool break_pending();
// A descriptor that becomes readable when a break arrives, for waits to poll beside their own.
int break_wakeup_fd();
// Sets the break signals to be ignored, so a second break during the exit does nothing.
void ignore_break_signals();

}  // namespace roriza
