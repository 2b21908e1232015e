// The l and v listings: the column heading, one line per selected entry in its short or verbose
// form with its ratio and attribute text; the sizes are added to the run's totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "services/run_options.h"

namespace roriza {

// Writes the four-character attribute text ("---W" with A, S, H and R filled in).
void format_attributes(char* text, uint16_t attributes);

// Prints the current entry's listing line (and the heading before the first one) and adds its
// sizes to the totals. `verbose` selects the v form; `ansi` shows comments unfiltered.
void print_listing_line(const ArchiveHeader& header, RunTotals& totals, bool verbose, bool ansi);

// A setup command as it is shown: its words between blanks, a word that is empty or holds a
// blank, a quote or another character a shell reads specially in single quotes, so that what
// is shown is the argument vector; control characters shown as '?'.
std::string shown_setup_command(const std::vector<std::string>& words);
// "Setup command     : %s\n" when the archive has one, with " (in a temporary folder)" behind
// the command when it runs in one; nothing otherwise.
void print_setup_command(const ArchiveMarks& marks);

// The line after the last entry: the totals of a listing that showed entries, otherwise the
// count of files processed.
void print_summary(const RunTotals& totals, char command_mode);

}  // namespace roriza
