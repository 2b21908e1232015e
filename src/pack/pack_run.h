// One run of the packer after its command line was read: the password and the comment are
// gathered, every input is checked against the limits of the archive before anything is written,
// and the self-extractor (or the plain archive) is streamed into a temporary file that becomes
// OUTPUT only when whole. Messages go to standard error, the entry lines and the summary to
// standard output.
#pragma once

#include "pack/pack_options.h"

namespace roriza {

// 0 when OUTPUT was written, 1 when packing failed (nothing is then left behind).
int run_pack(PackOptions& options);

}  // namespace roriza
