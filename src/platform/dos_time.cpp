/*
 * Packs local calendar fields into a 32-bit DOS value and unpacks them again; an odd second is
 * lost on the way, so 13 is stored as 6 and comes back as 12.
 */
#include "platform/dos_time.h"

namespace roriza {

uint32_t dos_time_from_host(std::time_t host_time) {
  struct tm local;
  if (localtime_r(&host_time, &local) == nullptr) return DOS_TIME_MIN;
  int year = local.tm_year + 1900;
  if (year < 1980) return DOS_TIME_MIN;
  // The year offset has seven bits, so 1980 + 127 = 2107 is the last that fits.
  if (year > 2107) return DOS_TIME_MAX;
  return (static_cast<uint32_t>(year - 1980) << 25) |
         (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(local.tm_mday) << 16) |
         (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
         static_cast<uint32_t>(local.tm_sec / 2);
}

std::time_t host_time_from_dos(uint32_t dos_time) {
  struct tm local = {};
  local.tm_year = static_cast<int>(dos_time >> 25) + 80;
  local.tm_mon = static_cast<int>((dos_time >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((dos_time >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((dos_time >> 11) & 0x1F);
  local.tm_min = static_cast<int>((dos_time >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(dos_time & 0x1F) * 2;
  // Lets mktime() decide whether daylight saving applies; 0 would shift summer times.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace roriza
