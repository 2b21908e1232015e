// The module's own terminate handler, in place of the C++ runtime's default one, which would
// bring the runtime's name demangler (about 47 KB) into the module. Nothing in the module throws;
// only a failed allocation of the C++ library ends up here, and it ends the run through the
// fatal-error path, so that the exit-time clean-up still removes a partly written file.
#include <exception>

#include "services/fatal_error.h"

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  roriza::fatal_error("Not enough memory");
}

}  // namespace __gnu_cxx
