#include "pack/input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pack/entry_data.h"
#include "platform/dos_time.h"

namespace roriza {

namespace {

bool walk(const std::string& host_path, const std::string& stored_name,
          std::vector<InputFile>& files, std::string& error) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    files.push_back({host_path, stored_name, false});
    return true;
  }
  files.push_back({host_path, stored_name, true});
  DIR* dir = ::opendir(host_path.c_str());
  if (dir == nullptr) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (struct dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      names.push_back(item->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!walk(host_path + "/" + name, stored_name + "/" + name, files, error)) return false;
  }
  return true;
}

}  // namespace

bool read_whole_file(const std::string& host_path, std::vector<uint8_t>& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(host_path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool collect_inputs(const std::vector<std::string>& inputs, std::vector<InputFile>& files,
                    std::string& error) {
  for (std::string input : inputs) {
    while (input.size() > 1 && input.back() == '/') input.pop_back();
    size_t slash = input.find_last_of('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
      error = input + ": name a file or folder by its own name";
      return false;
    }
    if (!walk(input, base, files, error)) return false;
  }
  return true;
}

bool make_entry(const InputFile& input, int method, ArchiveEntry& entry, std::string& error) {
  struct stat info;
  if (::stat(input.host_path.c_str(), &info) != 0) {
    error = input.host_path + ": " + std::strerror(errno);
    return false;
  }
  HeaderFields& f = entry.fields;
  f = HeaderFields{};
  f.name = input.stored_name;
  size_t slash = f.name.find_last_of('/');
  f.name_part_offset = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
  f.date_time = dos_time_from_host(info.st_mtime);
  bool read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  f.file_attributes = static_cast<uint16_t>((read_only ? ATTR_READ_ONLY : 0) |
                                            (input.directory ? ATTR_DIRECTORY : ATTR_ARCHIVE));
  entry.data.clear();
  if (input.directory) {
    f.entry_type = TYPE_DIRECTORY;
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!read_whole_file(input.host_path, bytes)) {
    error = input.host_path + ": " + (errno != 0 ? std::strerror(errno) : "read error");
    return false;
  }
  if (bytes.size() > 0x7FFFFFFFu) {
    error = input.host_path + ": too large for an archive entry";
    return false;
  }
  f.original_size = static_cast<uint32_t>(bytes.size());
  f.entry_crc = crc32_of(bytes.data(), bytes.size());
  encode_entry_data(bytes, method, f.pack_method, entry.data);
  return true;
}

}  // namespace roriza
