/*
 * Ends a broken-off run, ignoring further breaks so clean-up can finish.
 */
#include "services/break_handler.h"

#include <cstdio>
#include <cstdlib>

namespace roriza {

void on_break() {
  ignore_break_signals();
  std::printf("\nBreak signaled!\n");
  std::exit(1);
}

}  // namespace roriza
