// Writing the extended record: the facts of an entry (its permissions) or of the archive (its
// setup command, the temporary folder) as the bytes of one extended header, laid out as the
// module's reader reads them, with the record's own CRC-32 at its end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "archive/extended_record.h"

namespace roriza {

// The bytes of `record`: only the fields it has (permissions when has_permissions, the setup
// when its command is not empty, the run flags when one is set).
std::vector<uint8_t> extended_record_bytes(const ExtendedRecord& record);
// The record of an entry made from `mode`: its bits rwx, never set-user-ID, set-group-ID or
// sticky.
std::vector<uint8_t> permission_record(mode_t mode);

}  // namespace roriza
