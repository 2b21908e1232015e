// roriza-pack: builds a self-extractor (the roriza module followed by an archive) or, with
// --archive-only, the archive alone, from the files and folders named on its command line.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/input_files.h"
#include "platform/dos_time.h"

namespace {

using namespace roriza;

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: roriza-pack [OPTIONS] OUTPUT INPUT...\n"
               "Packs the files and folders INPUT into the self-extractor OUTPUT.\n"
               "\n"
               "Options:\n"
               "  --archive-only     write the archive alone, without the self-extracting module\n"
               "  --comment TEXT     the archive comment (a first line beginning with \"))\" is\n"
               "                     the self-extractor's built-in command line)\n"
               "  --method N         0 stores, 1 compresses best, 3 fastest, 2 in between "
               "(default 1)\n"
               "  --stub PATH        the self-extracting module (default: roriza beside this "
               "program)\n"
               "  --help             this text\n");
}

std::string default_stub() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "roriza";
  std::string self(buffer, static_cast<size_t>(length));
  size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "roriza";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "roriza-pack: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool archive_only = false;
  std::string comment;
  std::string stub = default_stub();
  int method = 1;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "roriza-pack: %s needs a value\n", option);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--archive-only") {
      archive_only = true;
    } else if (arg == "--comment") {
      comment = value("--comment");
    } else if (arg == "--method") {
      std::string text = value("--method");
      if (text.size() != 1 || text[0] < '0' || text[0] > '3')
        return fail("--method takes 0, 1, 2 or 3");
      method = text[0] - '0';
    } else if (arg == "--stub") {
      stub = value("--stub");
    } else if (arg == "--help" || arg == "-h") {
      print_usage(stdout);
      return 0;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      print_usage(stderr);
      return fail("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2) {
    print_usage(stderr);
    return 2;
  }
  std::string output = positional[0];
  std::vector<std::string> inputs(positional.begin() + 1, positional.end());

  std::vector<InputFile> files;
  std::string error;
  if (!collect_inputs(inputs, files, error)) return fail(error);

  HeaderFields main_header;
  main_header.entry_type = TYPE_MAIN_HEADER;
  size_t slash = output.find_last_of('/');
  main_header.name = slash == std::string::npos ? output : output.substr(slash + 1);
  // The self-extractor prints the comment as it stands; a last line feed keeps the lines that
  // follow it apart.
  if (!comment.empty() && comment.back() != '\n') comment += '\n';
  main_header.comment = comment;
  main_header.date_time = dos_time_from_host(std::time(nullptr));

  std::vector<ArchiveEntry> entries(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (!make_entry(files[i], method, entries[i], error)) return fail(error);
  std::vector<uint8_t> archive = write_archive(main_header, entries);

  std::vector<uint8_t> image;
  if (!archive_only && !read_whole_file(stub, image))
    return fail("cannot read the self-extracting module " + stub);
  std::string temporary = output + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return fail("cannot create " + temporary);
  bool ok = (image.empty() || std::fwrite(image.data(), 1, image.size(), out) == image.size()) &&
            std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    return fail("cannot write " + output);
  }
  if (!archive_only) ::chmod(temporary.c_str(), 0755);
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot create " + output);
  }
  return 0;
}
