// DOS date-times on the Windows clock. Local time is that of the receiver's zone as Windows
// keeps it, with that zone's daylight-saving rules, through the zone calls of the system: the C
// runtime's own local time would read a TZ variable in its own old format instead, and take a
// zone name such as "Europe/Berlin" for a zone of UTC with daylight saving.
#include "platform/dos_time.h"

#include <windows.h>

namespace roriza {

namespace {

// Host times count seconds from 1970; the system's times count 100-nanosecond ticks from 1601.
inline constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;
inline constexpr int64_t TICKS_PER_SECOND = 10000000;
// The last second of the year 9999, past which the system's calendar holds no date.
inline constexpr int64_t LAST_HOST_TIME = 253402300799;

FILETIME ticks_time(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

uint64_t time_ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The receiver's local calendar fields of a host time; false for a time the calendar cannot
// hold (before 1601 or after 9999).
bool local_fields(std::time_t host_time, SYSTEMTIME& local) {
  int64_t seconds = static_cast<int64_t>(host_time);
  if (seconds < -SECONDS_1601_TO_1970 || seconds > LAST_HOST_TIME) return false;
  FILETIME utc_time =
      ticks_time(static_cast<uint64_t>(seconds + SECONDS_1601_TO_1970) * TICKS_PER_SECOND);
  SYSTEMTIME utc;
  return FileTimeToSystemTime(&utc_time, &utc) != 0 &&
         SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != 0;
}

}  // namespace

uint32_t dos_time_from_host(std::time_t host_time) {
  SYSTEMTIME local;
  if (!local_fields(host_time, local)) return host_time < 0 ? DOS_TIME_MIN : DOS_TIME_MAX;
  if (local.wYear < 1980) return DOS_TIME_MIN;
  if (local.wYear > 2107) return DOS_TIME_MAX;
  return (static_cast<uint32_t>(local.wYear - 1980) << 25) |
         (static_cast<uint32_t>(local.wMonth) << 21) | (static_cast<uint32_t>(local.wDay) << 16) |
         (static_cast<uint32_t>(local.wHour) << 11) | (static_cast<uint32_t>(local.wMinute) << 5) |
         static_cast<uint32_t>(local.wSecond / 2);
}

bool dos_time_holds(std::time_t host_time) {
  SYSTEMTIME local;
  return local_fields(host_time, local) && local.wYear >= 1980 && local.wYear <= 2107;
}

std::time_t host_time_from_dos(uint32_t dos_time) {
  // The fields are normalised as local time: a month past December counts on into the next
  // year, a day, hour or minute past its range on into the next; day 0 is the last day of the month
  // before. The 1st of the month is the start; the rest is added as ticks.
  int month = static_cast<int>((dos_time >> 21) & 0x0F) - 1;  // -1 to 14
  int year = static_cast<int>(dos_time >> 25) + 1980;
  if (month < 0) {
    month += 12;
    --year;
  }
  year += month / 12;
  month %= 12;
  SYSTEMTIME first = {};
  first.wYear = static_cast<WORD>(year);
  first.wMonth = static_cast<WORD>(month + 1);
  first.wDay = 1;
  FILETIME first_ticks;
  if (SystemTimeToFileTime(&first, &first_ticks) == 0) return 0;
  int64_t offset = (static_cast<int64_t>((dos_time >> 16) & 0x1F) - 1) * 86400 +
                   static_cast<int64_t>((dos_time >> 11) & 0x1F) * 3600 +
                   static_cast<int64_t>((dos_time >> 5) & 0x3F) * 60 +
                   static_cast<int64_t>(dos_time & 0x1F) * 2;
  FILETIME local_ticks =
      ticks_time(time_ticks(first_ticks) + static_cast<uint64_t>(offset * TICKS_PER_SECOND));
  SYSTEMTIME local, utc;
  FILETIME utc_ticks;
  if (FileTimeToSystemTime(&local_ticks, &local) == 0 ||
      TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) == 0 ||
      SystemTimeToFileTime(&utc, &utc_ticks) == 0)
    return 0;
  return static_cast<std::time_t>(static_cast<int64_t>(time_ticks(utc_ticks) / TICKS_PER_SECOND) -
                                  SECONDS_1601_TO_1970);
}

}  // namespace roriza
