// The envelope in a run over a secured archive: checked before the first entry is read, where a
// damaged envelope ends the run after a pause, and its signer named after the summary. Both the
// self-extractor and the packer's --list and --test go through these two steps.
#pragma once

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "envelope/envelope_verify.h"

namespace roriza {

// Does nothing for an archive that is not secured or when `skip` (switch s) is set. Otherwise
// verifies the envelope; a damaged one ends the run with "\n*** Damaged ZEP-SECURED archive!"
// after a pause of five seconds.
void check_envelope(ArchiveStream& stream, const ArchiveMarks& marks, bool skip,
                    EnvelopeState& envelope);

// Names the signer of a valid envelope. Its text is one line with no control characters in it,
// whatever the switches: a false line of the envelope's cannot follow it.
void name_signer(const EnvelopeState& envelope);

}  // namespace roriza
