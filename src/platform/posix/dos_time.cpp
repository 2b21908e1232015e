/*
 * Converts between host times and the packed 32-bit DOS date and time, both ways through the local
 * time zone. Packing clamps years outside 1980 to 2107, which dos_time_holds lets a caller detect
 * beforehand.
 */
#include "platform/dos_time.h"

namespace roriza {

uint32_t dos_time_from_host(std::time_t host_time) {
  struct tm local;
  // A time whose year the calendar cannot hold lies far before or far after the DOS range.
  if (localtime_r(&host_time, &local) == nullptr)
    return host_time < 0 ? DOS_TIME_MIN : DOS_TIME_MAX;
  int year = local.tm_year + 1900;
  if (year < 1980) return DOS_TIME_MIN;
  if (year > 2107) return DOS_TIME_MAX;
  // 2000-03-15 12:30:45 packs to 0x286F63D6; the seconds are halved to 22, so it comes back as
  // 12:30:44.
  return (static_cast<uint32_t>(year - 1980) << 25) |
         (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(local.tm_mday) << 16) |
         (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
         static_cast<uint32_t>(local.tm_sec / 2);
}

bool dos_time_holds(std::time_t host_time) {
  struct tm local;
  if (localtime_r(&host_time, &local) == nullptr) return false;
  int year = local.tm_year + 1900;
  return year >= 1980 && year <= 2107;
}

std::time_t host_time_from_dos(uint32_t dos_time) {
  struct tm local = {};
  local.tm_year = static_cast<int>(dos_time >> 25) + 80;
  local.tm_mon = static_cast<int>((dos_time >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((dos_time >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((dos_time >> 11) & 0x1F);
  local.tm_min = static_cast<int>((dos_time >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(dos_time & 0x1F) * 2;
  // Lets mktime decide whether daylight saving applies; it also carries fields out of range, so
  // month 0 becomes the December before.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace roriza
