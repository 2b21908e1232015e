#include "extract/output_state.h"

#include <unistd.h>

namespace roriza {

void discard_partial_output(OutputState& output) {
  if (output.output_stream != nullptr) {
    std::fclose(output.output_stream);
    output.output_stream = nullptr;
  }
  if (!output.output_name.empty()) {
    ::unlink(output.output_host_path.c_str());
    output.output_name.clear();
    output.output_host_path.clear();
  }
}

}  // namespace roriza
