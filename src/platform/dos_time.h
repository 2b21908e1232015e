// DOS date-times on the host's clock. A DOS date-time is local time in 2-second steps, the date in
// the high 16 bits (year - 1980, month, day) and the time in the low 16 (hour, minute, second/2);
// a host time outside the DOS range becomes the nearest value it can hold.
#pragma once

#include <cstdint>
#include <ctime>

namespace roriza {

inline constexpr uint32_t DOS_TIME_MIN =
    (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
inline constexpr uint32_t DOS_TIME_MAX = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                         (59u << 5) | 29u;  // 2107-12-31 23:59:58

uint32_t dos_time_from_host(std::time_t host_time);
// True when the local time of `host_time` lies in 1980 to 2107, the years a DOS date-time holds.
bool dos_time_holds(std::time_t host_time);
// The host time of a DOS date-time, read as local time; fields out of range are normalised.
std::time_t host_time_from_dos(uint32_t dos_time);

}  // namespace roriza
