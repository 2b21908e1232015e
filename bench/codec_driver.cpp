// Command-line driver of the codec benchmarks: compresses a file with a given method (in the
// packer's segments, or as one segment to measure what the segments cost), or decodes a
// compressed file with the CRC-32 check and nothing written, the way testing an entry does.
//   codec_driver pack METHOD IN OUT
//   codec_driver whole METHOD IN OUT
//   codec_driver test IN ORIGINAL_SIZE CRC32_HEX
// Files above 2 GiB are not supported (an entry's sizes are 32-bit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "archive/crc32.h"
#include "crc_only_output.h"
#include "decode/window_decoder.h"
#include "encode/compressor.h"

namespace {

using namespace roriza;

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

WindowDecoder decoder;
uint8_t work_buffer[WORK_BUFFER_SIZE + WORK_BUFFER_SLACK];

}  // namespace

int main(int argc, char** argv) {
  build_crc_table();
  const bool whole = argc == 5 && std::strcmp(argv[1], "whole") == 0;
  if (argc == 5 && (whole || std::strcmp(argv[1], "pack") == 0)) {
    std::vector<uint8_t> data = read_file(argv[3]);
    const int method = std::atoi(argv[2]);
    std::vector<uint8_t> packed = whole
                                      ? compress_segment(data.data(), data.size(), 0, method).bytes
                                      : compress_data(data.data(), data.size(), method);
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packed.size()));
    uint32_t crc = CRC_START;
    crc_update_block(crc, data.data(), data.size());
    std::printf("%zu %zu %08X\n", data.size(), packed.size(), ~crc);
    return out ? 0 : 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "test") == 0) {
    ArchiveStream stream;
    if (!stream.open(argv[2])) return 1;
    ArchiveHeader header;
    header.compressed_size = static_cast<int32_t>(std::filesystem::file_size(argv[2]));
    header.original_size = static_cast<int32_t>(std::strtol(argv[3], nullptr, 10));
    CrcOnlyOutput out;
    DecodeStatus status = expand_entry(decoder, stream, header, "", work_buffer, out);
    uint32_t expected = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16));
    bool good = status == DecodeStatus::ok && ~out.crc == expected;
    std::printf("%s\n", good ? "OK" : "Data error!");
    return good ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: codec_driver pack|whole METHOD IN OUT | test IN ORIGINAL_SIZE CRC\n");
  return 2;
}
