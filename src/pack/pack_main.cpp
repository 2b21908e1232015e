// roriza-pack: builds a self-extractor (the roriza module followed by an archive) or, with
// --archive-only, the archive alone, from the files and folders named on its command line.
#include <cstdio>
#include <string>

#include "pack/pack_options.h"
#include "pack/pack_run.h"
#include "services/console_dialogue.h"
#include "services/licence_text.h"

int main(int argc, char** argv) {
  using namespace roriza;
  PackOptions options;
  std::string error;
  if (!parse_pack_options(argc, argv, options, error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PACK_PROGRAM_NAME,
                 shown_name(error).c_str(), PACK_PROGRAM_NAME);
    return 2;
  }
  if (options.help) {
    std::fputs(pack_usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n%s", PACK_PROGRAM_NAME, PACK_VERSION, LICENCE_LINES);
    return 0;
  }
  return run_pack(options);
}
