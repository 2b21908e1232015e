/*
 * Holds the one identity record of the process and prints the banner from it, so that a message
 * ending the run follows the banner however early it comes.
 */
#include "services/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "services/console_dialogue.h"

namespace roriza {

ProgramIdentity& program_identity() {
  // Built at the first call; every caller gets the same object, so what start-up stores here is
  // what fatal_error reads.
  static ProgramIdentity identity;
  return identity;
}

// The program's name and path are shown as entry names are: whoever named the file chose them.
void print_banner(const std::string& program_name) {
  std::printf("RORIZA 2.42c BETA_4 - ZEP Archive Self-Extractor. %s -? for help.\n",
              shown_name(program_name).c_str());
  std::printf("This program extracts, tests and lists the archive that is appended to it.\n");
  std::printf("\n");
}

void fatal_error(const char* format, ...) {
  ProgramIdentity& identity = program_identity();
  if (!identity.banner_printed) {
    print_banner(identity.program_name);
    std::printf("Processing archive: %s\n", shown_name(identity.program_path).c_str());
    // print_banner does not set this flag itself, so code that calls it directly must, or a later
    // fatal_error prints the banner twice.
    identity.banner_printed = true;
  }
  std::putchar('\n');
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  // exit flushes stdout and destroys static objects, but locals of the calling functions are not
  // destroyed.
  std::exit(1);
}

}  // namespace roriza
