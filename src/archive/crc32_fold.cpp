// CRC-32 by carry-less multiplication. A 16-byte lane A followed by D more bits of message has
// the CRC of (A * x^D mod P) in its place, and that product is two 64x32-bit carry-less
// multiplications: the lane's first eight bytes (the higher powers, bits being reflected) by
// x^(D+32) mod P and its last eight by x^(D-32) mod P, both constants bit-reflected and shifted
// up by one to make up for the reflected product. Four lanes fold over 64 bytes at a time, then
// into one lane; the last lane and the bytes behind it go through the table method. Where the
// processor multiplies two lanes in one 32-byte instruction, eight lanes in four such registers
// fold over 128 bytes at a time first: a multiplication per lane is what limits the speed.
#include "archive/crc32_fold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define RORIZA_CRC_FOLDING 1
#endif

namespace roriza {

#ifdef RORIZA_CRC_FOLDING

namespace {

// x^(1024+32) and x^(1024-32) mod P: folding a lane over the seven lanes beside it.
constexpr long long FOLD_8_LANES_FIRST = 0x1e88ef372;
constexpr long long FOLD_8_LANES_LAST = 0x14a7fe880;
// x^(512+32) and x^(512-32) mod P: folding a lane over the three lanes beside it.
constexpr long long FOLD_4_LANES_FIRST = 0x154442bd4;
constexpr long long FOLD_4_LANES_LAST = 0x1c6e41596;
// x^(128+32) and x^(128-32) mod P: folding a lane into the next one.
constexpr long long FOLD_1_LANE_FIRST = 0x1751997d0;
constexpr long long FOLD_1_LANE_LAST = 0x0ccaa009e;

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i constants,
                                                             __m128i next) {
  __m128i first = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i last = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first, last), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four lanes that stand for the bytes before `data`: folds the rest in and gives the register.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t fold_four(__m128i x0, __m128i x1,
                                                                   __m128i x2, __m128i x3,
                                                                   const uint8_t* data,
                                                                   size_t count) {
  const __m128i by4 = _mm_set_epi64x(FOLD_4_LANES_LAST, FOLD_4_LANES_FIRST);
  while (count >= 64) {
    x0 = fold(x0, by4, load(data));
    x1 = fold(x1, by4, load(data + 16));
    x2 = fold(x2, by4, load(data + 32));
    x3 = fold(x3, by4, load(data + 48));
    data += 64;
    count -= 64;
  }
  const __m128i by1 = _mm_set_epi64x(FOLD_1_LANE_LAST, FOLD_1_LANE_FIRST);
  __m128i x = fold(fold(fold(x0, by1, x1), by1, x2), by1, x3);
  while (count >= 16) {
    x = fold(x, by1, load(data));
    data += 16;
    count -= 16;
  }
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  uint32_t reg = 0;
  crc_update_slicing(reg, lane, sizeof lane);
  crc_update_slicing(reg, data, count);
  return reg;
}

#define RORIZA_WIDE_TARGET "vpclmulqdq,avx2,avx,pclmul,sse4.1"

__attribute__((target(RORIZA_WIDE_TARGET))) inline __m256i fold_wide(__m256i lanes,
                                                                     __m256i constants,
                                                                     const uint8_t* next) {
  __m256i first = _mm256_clmulepi64_epi128(lanes, constants, 0x00);
  __m256i last = _mm256_clmulepi64_epi128(lanes, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(first, last),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next)));
}

}  // namespace

bool crc_folding_supported() {
  // The processor's own answer to CPUID leaf 1 (bit 1 of ECX: PCLMULQDQ, bit 19: SSE4.1), asked
  // inline: the compiler runtime's detection would add 5 KB to the module, and the C library's
  // header for its record of the processor does not build with every C++ compiler. Both use
  // only the XMM registers, which every x86-64 system saves.
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

__attribute__((target("pclmul,sse4.1"))) void crc_update_folding(uint32_t& crc_register,
                                                                 const uint8_t* data,
                                                                 size_t count) {
  if (count < 64) {
    crc_update_slicing(crc_register, data, count);
    return;
  }
  // The register enters as the first four message bytes xored with it, then starts from 0.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc_register)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  crc_register = fold_four(x0, x1, x2, x3, data + 64, count - 64);
}

bool crc_wide_folding_supported() {
  // CPUID leaf 7 (bit 5 of EBX: AVX2, bit 10 of ECX: VPCLMULQDQ), leaf 1 (bit 28 of ECX: AVX,
  // bit 27: the system saves extended state), and the system's own word (XCR0) that it saves
  // the 32-byte registers, bits 1 and 2.
  if (!crc_folding_supported()) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ebx & bit_AVX2) == 0 || (ecx & (1u << 10)) == 0) return false;
  unsigned int xcr0_low = 0, xcr0_high = 0;
  asm volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  return (xcr0_low & 6u) == 6u;
}

__attribute__((target(RORIZA_WIDE_TARGET))) void crc_update_wide_folding(uint32_t& crc_register,
                                                                         const uint8_t* data,
                                                                         size_t count) {
  if (count < 256) {
    crc_update_folding(crc_register, data, count);
    return;
  }
  // Lanes 2k and 2k + 1 in register k.
  __m256i y0 =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)),
                       _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc_register))));
  __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  __m256i y2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 64));
  __m256i y3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 96));
  data += 128;
  count -= 128;
  const __m256i by8 = _mm256_set_epi64x(FOLD_8_LANES_LAST, FOLD_8_LANES_FIRST, FOLD_8_LANES_LAST,
                                        FOLD_8_LANES_FIRST);
  while (count >= 128) {
    y0 = fold_wide(y0, by8, data);
    y1 = fold_wide(y1, by8, data + 32);
    y2 = fold_wide(y2, by8, data + 64);
    y3 = fold_wide(y3, by8, data + 96);
    data += 128;
    count -= 128;
  }
  // The second four lanes folded into the first four, 64 bytes on.
  const __m128i by4 = _mm_set_epi64x(FOLD_4_LANES_LAST, FOLD_4_LANES_FIRST);
  __m128i x0 = fold(_mm256_castsi256_si128(y0), by4, _mm256_castsi256_si128(y2));
  __m128i x1 = fold(_mm256_extracti128_si256(y0, 1), by4, _mm256_extracti128_si256(y2, 1));
  __m128i x2 = fold(_mm256_castsi256_si128(y1), by4, _mm256_castsi256_si128(y3));
  __m128i x3 = fold(_mm256_extracti128_si256(y1, 1), by4, _mm256_extracti128_si256(y3, 1));
  crc_register = fold_four(x0, x1, x2, x3, data, count);
}

#else

bool crc_folding_supported() {
  return false;
}

void crc_update_folding(uint32_t& crc_register, const uint8_t* data, size_t count) {
  crc_update_slicing(crc_register, data, count);
}

bool crc_wide_folding_supported() {
  return false;
}

void crc_update_wide_folding(uint32_t& crc_register, const uint8_t* data, size_t count) {
  crc_update_slicing(crc_register, data, count);
}

#endif

}  // namespace roriza
