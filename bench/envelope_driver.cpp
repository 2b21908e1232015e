// Command-line driver of the envelope benchmark: seals a finished self-extractor or archive as
// the packer's --secure does (main header marked, envelope position and length set, its CRC made
// again, the record appended), and times the file digest and the CRC-32 of a whole file read
// through the archive stream, the way the self-extractor reads it.
//   envelope_driver seal IN OUT "SIGNER TEXT"
//   envelope_driver digest FILE
//   envelope_driver crc FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/header_reader.h"
#include "envelope/envelope_sealer.h"
#include "envelope/envelope_verify.h"

namespace {

using namespace roriza;

int seal(const char* in_path, const char* out_path, const char* signer) {
  std::ifstream in(in_path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ArchiveStream stream;
  HeaderBuffer buffer;
  ReadStatus status = ReadStatus::ok;
  if (!stream.open(in_path)) return std::fprintf(stderr, "cannot open %s\n", in_path), 1;
  if (seek_to_image_end(stream) != ReadStatus::ok) stream.seek(0);
  uint64_t at = locate_archive(stream, buffer, status);
  if (status != ReadStatus::ok || at + 4 > bytes.size())
    return std::fprintf(stderr, "no archive in %s\n", in_path), 1;
  std::string refusal = signer_text_refusal(signer);
  if (!refusal.empty()) return std::fprintf(stderr, "%s\n", refusal.c_str()), 1;
  uint8_t* basic = bytes.data() + at + 4;
  const size_t size = get_le16(bytes.data() + at + 2);
  basic[field::HEADER_FLAGS] |= FLAG_SECURED;
  put_le32(basic + field::ENTRY_CRC, static_cast<uint32_t>(bytes.size()));
  put_le32(basic + field::ORIGINAL_SIZE, static_cast<uint32_t>(bytes.size() - at));
  put_le16(basic + field::FILE_ATTRIBUTES, static_cast<uint16_t>(ENVELOPE_SIZE));
  uint32_t reg = CRC_START;
  crc_update_block(reg, basic, size);
  put_le32(basic + size, ~reg);
  EnvelopeRecord record = seal_bytes(bytes.data(), bytes.size(), signer);
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.write(reinterpret_cast<const char*>(record.data()), ENVELOPE_SIZE);
  return out ? 0 : 1;
}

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
  if (mode == "seal" && argc == 5) return seal(argv[2], argv[3], argv[4]);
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
  std::fprintf(stderr, "usage: envelope_driver seal IN OUT TEXT | digest FILE | crc FILE\n");
  return 2;
}
