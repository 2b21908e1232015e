/*
 * Ties a run to the envelope in two steps linked only by the EnvelopeState, which check_envelope
 * passes to verify_envelope and name_signer reads later.
 */
#include "envelope/envelope_check.h"

#include <cstdio>

#include "platform/console.h"
#include "services/break_handler.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"

namespace roriza {

namespace {

// The pause before a damaged envelope ends the run.
inline constexpr unsigned DAMAGED_ENVELOPE_PAUSE_SECONDS = 5;

}  // namespace

void check_envelope(ArchiveStream& stream, const ArchiveMarks& marks, bool skip,
                    EnvelopeState& envelope) {
  if (!marks.archive_secured || skip) return;
  if (verify_envelope(stream, marks.envelope_position, envelope) != 0) {
    // Buffered output is flushed first, so it shows before the pause and not after it.
    std::fflush(stdout);
    wait_seconds(DAMAGED_ENVELOPE_PAUSE_SECONDS);
    poll_break();
    fatal_error("\n*** Damaged ZEP-SECURED archive!");
  }
}

void name_signer(const EnvelopeState& envelope) {
  // After an early return of check_envelope this flag is still as the caller set it.
  if (!envelope.envelope_valid) return;
  std::printf("\n*** Valid ZEP-SECURITY envelope signature:\n*** %s\n",
              shown_name(envelope.signer_text).c_str());
}

}  // namespace roriza
