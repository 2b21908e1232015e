// Fuzz target of the archive reading side: any bytes at all as the self-extracting file. The
// image end is found (ELF or PE headers, or DOS page counts), the archive is searched for, and
// every header is read and matched against file specifications until the end marker or a failure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/crc32.h"
#include "archive/header_reader.h"
#include "extract/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roriza;
  static const bool ready = (build_crc_table(), true);
  (void)ready;
  static ArchiveStream stream;
  static HeaderBuffer buffer;
  static ArchiveHeader header;
  ArchiveMarks marks;
  stream.open_memory(data, size);
  if (seek_to_image_end(stream) != ReadStatus::ok) return 0;
  ReadStatus status;
  locate_archive(stream, buffer, status);
  if (status != ReadStatus::ok) return 0;
  if (load_header(stream, buffer, header, true, marks) != ReadStatus::ok) return 0;
  // The archive comment supplies the patterns the entries are matched against.
  SelectionList list;
  add_file_spec(list, "*.*");
  add_file_spec(list, std::string(header.entry_comment, strnlen(header.entry_comment, 40)));
  for (int entries = 0; entries < 1000; ++entries) {
    if (load_header(stream, buffer, header, false, marks) != ReadStatus::ok) break;
    if (std::strlen(header.entry_name) >= NAME_CAPACITY) __builtin_trap();
    if (header.name_part() < header.entry_name ||
        header.name_part() > header.entry_name + std::strlen(header.entry_name))
      __builtin_trap();
    select_entry(list, header, false);
    select_entry(list, header, true);
    if (!skip_entry_data(stream, header)) break;
  }
  return 0;
}
