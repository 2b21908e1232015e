// The program's arguments on POSIX: the bytes typed, taken as they are.
#include "platform/program_arguments.h"

namespace roriza {

void take_utf8_arguments(int&, char**&) {}

}  // namespace roriza
