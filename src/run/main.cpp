// Entry point of the self-extracting module.
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  return roriza::program_entry(argc, argv);
}
