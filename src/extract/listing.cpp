#include "extract/listing.h"

#include <cstdio>
#include <cstring>

#include "archive/header_reader.h"
#include "progress/ratio.h"
#include "services/console_dialogue.h"

namespace roriza {

// Each set bit replaces one character: 0x21 gives "A--R" and 0x20 gives "A--W". The five bytes
// copied include the terminator, so `text` needs room for five.
void format_attributes(char* text, uint16_t attributes) {
  std::memcpy(text, "---W", 5);
  if (attributes & 0x20) text[0] = 'A';
  if (attributes & 0x04) text[1] = 'S';
  if (attributes & 0x02) text[2] = 'H';
  if (attributes & 0x01) text[3] = 'R';
}

namespace {

void print_listing_heading(bool verbose) {
  if (verbose)
    std::printf("Pathname/Comment\nRev Host OS  ");
  else
    std::printf("Filename     ");
  std::printf("  Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n");
  std::printf("------------ ---------- ---------- ----- ----------------- -------- ---- ----\n");
}

char type_letter(uint16_t entry_type) {
  switch (entry_type) {
    case 0:
      return 'B';
    case 1:
      return 'T';
    // Types other than 0 and 1 all show as D, not only directories.
    default:
      return 'D';
  }
}

}  // namespace

void print_listing_line(const ArchiveHeader& header, RunTotals& totals, bool verbose, bool ansi) {
  if (totals.files_processed == 0) print_listing_heading(verbose);
  uint32_t r = ratio_permille_wide(header.compressed_size, header.original_size);
  // The sums are made unsigned because overflow of a signed addition would be undefined.
  totals.total_original = static_cast<int32_t>(static_cast<uint32_t>(totals.total_original) +
                                               static_cast<uint32_t>(header.original_size));
  totals.total_compressed = static_cast<int32_t>(static_cast<uint32_t>(totals.total_compressed) +
                                                 static_cast<uint32_t>(header.compressed_size));
  char date_text[20];
  format_date_time(date_text, header.date_time);
  // Stays empty for hosts other than MS-DOS; %4s then fills the column with four blanks.
  char attributes[5] = "";
  if (header.host_system == HOST_MSDOS) format_attributes(attributes, header.file_attributes);

  if (verbose) {
    std::printf("%-12s\n", shown_name(header.entry_name).c_str());
    if (header.entry_comment[0] != '\0') {
      if (ansi)
        std::printf("%s", header.entry_comment);
      else
        print_filtered_text(header.entry_comment);
    }
    // Hosts beyond the named ones show their number.
    char host_number[8];
    const char* host = host_number;
    // The comparison also guards the table index, since host_system comes from the archive.
    if (header.host_system < HOST_SYSTEM_COUNT)
      host = HOST_SYSTEM_NAMES[header.host_system];
    else
      std::snprintf(host_number, sizeof host_number, "%u", header.host_system);
    // 2 + 2 + 8 + 1 makes 13 columns, the same as the short form's name field, so the sizes line
    // up under either heading.
    std::printf("%2d  %-8s ", header.maker_version, host);
  } else if (std::strlen(header.name_part()) <= 12) {
    std::printf("%-12s ", shown_name(header.name_part()).c_str());
  } else {
    // A name over 12 characters gets its own line, and 13 blanks stand in for the name field on
    // the next.
    std::printf("%-12s\n             ", shown_name(header.name_part()).c_str());
  }
  // The ratio is in thousandths, so r = 456 prints as 0.456. Skipping two characters of the date
  // text leaves at most 17, the width of its column.
  std::printf("%10ld %10ld %u.%03u %s %08lX %4s %c%c%u%c\n",
              static_cast<long>(header.original_size), static_cast<long>(header.compressed_size),
              static_cast<unsigned>(r / 1000), static_cast<unsigned>(r % 1000), date_text + 2,
              static_cast<unsigned long>(header.entry_crc), attributes,
              type_letter(header.entry_type), header.name_part_offset > 0 ? '+' : ' ',
              static_cast<unsigned>(header.pack_method), header.garbled ? 'G' : ' ');
}

std::string shown_setup_command(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    bool plain = !word.empty();
    for (char c : word) {
      bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::strchr("_-./=:,+@%", c) != nullptr;
      plain = plain && safe;
    }
    if (plain) {
      text += word;
      continue;
    }
    text += '\'';
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return shown_name(text);
}

void print_setup_command(const ArchiveMarks& marks) {
  if (marks.setup_command.empty()) return;
  std::printf("Setup command     : %s%s\n", shown_setup_command(marks.setup_command).c_str(),
              marks.temporary_folder ? " (in a temporary folder)" : "");
}

void print_summary(const RunTotals& totals, char command_mode) {
  if (command_mode == 'L' && totals.files_processed > 0) {
    std::printf("------------ ---------- ---------- -----\n");
    // Computed from the sums, so large entries weigh more than they would in an average of the
    // rows' ratios.
    uint32_t r = ratio_permille_wide(totals.total_compressed, totals.total_original);
    std::printf(" %5d files %10ld %10ld %u.%03u\n", static_cast<int>(totals.files_processed),
                static_cast<long>(totals.total_original),
                static_cast<long>(totals.total_compressed), static_cast<unsigned>(r / 1000),
                static_cast<unsigned>(r % 1000));
  } else {
    std::printf(" %5d file(s)\n", static_cast<int>(totals.files_processed));
  }
}

}  // namespace roriza
