// The l and v listings: the column heading, one line per selected entry in its short or verbose
// form, the attribute text, and ratio_permille, the rounded ratio in thousandths that the
// listing, the summary and the percentage indicator share.
#pragma once

#include <cstdint>

#include "archive/archive_header.h"
#include "run/run_options.h"

namespace roriza {

// part / whole in thousandths, rounded half up; the low 16 bits of the quotient; 0 for whole 0.
uint16_t ratio_permille(int32_t part, int32_t whole);
// The same ratio before it is cut to 16 bits: what the listing and the summary show, so that a
// ratio of 65.536 or more is shown as it is rather than wrapped.
uint32_t ratio_permille_wide(int32_t part, int32_t whole);

// Writes the four-character attribute text ("---W" with A, S, H and R filled in).
void format_attributes(char* text, uint16_t attributes);

// Prints the current entry's listing line (and the heading before the first one) and adds its
// sizes to the totals. `verbose` selects the v form; `ansi` shows comments unfiltered.
void print_listing_line(const ArchiveHeader& header, RunTotals& totals, bool verbose, bool ansi);

}  // namespace roriza
