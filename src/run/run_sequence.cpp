#include "run/run_sequence.h"

namespace roriza {

int program_entry(int, char**) { return 0; }

}  // namespace roriza
