// roriza-pack: builds a self-extractor (the roriza module followed by an archive) or, with
// --archive-only, the archive alone, from the files and folders named on its command line.
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "decode/unscramble.h"
#include "pack/archive_writer.h"
#include "pack/input_files.h"
#include "pack/module_path.h"
#include "pack/pack_inspect.h"
#include "pack/pack_options.h"
#include "pack/password_source.h"
#include "platform/dos_time.h"

namespace {

using namespace roriza;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, message.c_str());
  return 1;
}

bool matches_text_glob(const PackOptions& options, const std::string& stored_name) {
  size_t slash = stored_name.find_last_of('/');
  std::string base = slash == std::string::npos ? stored_name : stored_name.substr(slash + 1);
  for (const std::string& glob : options.text_globs) {
    bool with_path = glob.find('/') != std::string::npos;
    const std::string& subject = with_path ? stored_name : base;
    if (::fnmatch(glob.c_str(), subject.c_str(), with_path ? FNM_PATHNAME : 0) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PackOptions options;
  std::string error;
  if (!parse_pack_options(argc, argv, options, error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PACK_PROGRAM_NAME,
                 error.c_str(), PACK_PROGRAM_NAME);
    return 2;
  }
  if (options.help) {
    std::fputs(pack_usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", PACK_PROGRAM_NAME, PACK_VERSION);
    return 0;
  }
  if (options.stub.empty()) options.stub = find_module("roriza");
  if (!options.password_file.empty() &&
      !read_password_file(options.password_file, options.password, error))
    return fail(error);
  if (options.ask_password && !ask_password_twice(options.password, error)) return fail(error);
  if (options.inspect_mode != 0)
    return inspect_archive(
        {options.inspect_file, options.inspect_mode, options.verbose, options.password});

  std::string comment = options.comment;
  if (!options.comment_file.empty()) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(options.comment_file, bytes))
      return fail(options.comment_file + ": cannot be read");
    comment.assign(bytes.begin(), bytes.end());
  }
  // The self-extractor prints the comment as it stands; a last line feed keeps the lines that
  // follow it apart.
  if (!comment.empty() && comment.back() != '\n') comment += '\n';
  if (options.command_line_given) comment = "))" + options.command_line + "\n" + comment;

  std::vector<InputFile> files;
  std::vector<std::string> warnings;
  WalkOptions walk;
  walk.output_path = options.output;
  walk.store_paths = options.store_paths;
  walk.dereference = options.dereference;
  bool collected = collect_inputs(options.inputs, walk, files, warnings, error);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, warning.c_str());
  if (!collected) return fail(error);

  HeaderFields main_header;
  main_header.entry_type = TYPE_MAIN_HEADER;
  size_t slash = options.output.find_last_of('/');
  main_header.name = slash == std::string::npos ? options.output : options.output.substr(slash + 1);
  main_header.comment = comment;
  main_header.date_time = dos_time_from_host(std::time(nullptr));

  std::vector<ArchiveEntry> entries(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!make_entry(files[i], options.method, entries[i], error)) return fail(error);
    HeaderFields& fields = entries[i].fields;
    if (!files[i].directory && matches_text_glob(options, fields.name))
      fields.entry_type = TYPE_TEXT;
    for (const auto& [name, text] : options.entry_comments)
      if (name == fields.name) fields.comment = text;
    if (!options.password.empty() && !files[i].directory) {
      uint8_t modifier = 0;
      (void)!::getrandom(&modifier, 1, 0);
      fields.header_flags |= FLAG_GARBLED;
      fields.garble_modifier = modifier;
      Unscrambler scrambler;  // the same XOR undoes itself
      scrambler.start(options.password, modifier);
      scrambler.unscramble_block(entries[i].data.data(), entries[i].data.size());
    }
  }
  std::vector<uint8_t> archive = write_archive(main_header, entries);

  std::vector<uint8_t> image;
  if (!options.archive_only && !read_whole_file(options.stub, image))
    return fail("cannot read the self-extracting module " + options.stub);
  std::string temporary = options.output + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return fail("cannot create " + temporary);
  bool ok = (image.empty() || std::fwrite(image.data(), 1, image.size(), out) == image.size()) &&
            std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    return fail("cannot write " + options.output);
  }
  if (!options.archive_only) ::chmod(temporary.c_str(), 0755);
  if (std::rename(temporary.c_str(), options.output.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot create " + options.output);
  }
  return 0;
}
