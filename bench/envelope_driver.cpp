// Command-line driver of the envelope benchmark: times the file digest and the CRC-32 of a whole
// file read through the archive stream, the way the self-extractor reads it.
//   envelope_driver digest FILE
//   envelope_driver crc FILE
#include <chrono>
#include <cstdio>
#include <string>

#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "envelope/envelope_verify.h"

namespace {

using namespace roriza;

// Reads the whole file through the stream with `fold` and prints the rate.
template <typename Fold>
int time_file(const char* what, const char* path, Fold fold) {
  ArchiveStream stream;
  if (!stream.open(path)) return std::fprintf(stderr, "cannot open %s\n", path), 1;
  auto start = std::chrono::steady_clock::now();
  uint64_t bytes = 0;
  uint32_t result = fold(stream, bytes);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %llu bytes %.3f s %.1f MB/s (%08X)\n", what,
              static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1e6, result);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  build_crc_table();
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "digest" && argc == 3)
    return time_file("digest", argv[2], [](ArchiveStream& stream, uint64_t& bytes) {
      EnvelopeDigest d = file_digest(stream, UINT64_MAX);
      bytes = stream.tell();
      return d.s[0];
    });
  if (mode == "crc" && argc == 3)
    return time_file("crc-32", argv[2], [](ArchiveStream& stream, uint64_t& bytes) {
      uint32_t reg = CRC_START;
      while (stream.refill()) {
        size_t n = static_cast<size_t>(stream.limit() - stream.cursor());
        crc_update_block(reg, stream.cursor(), n);
        stream.advance(n);
      }
      bytes = stream.tell();
      return ~reg;
    });
  std::fprintf(stderr, "usage: envelope_driver digest FILE | crc FILE\n");
  return 2;
}
