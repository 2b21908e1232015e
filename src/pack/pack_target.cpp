#include "pack/pack_target.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/reserved_names.h"

namespace roriza {

namespace {

constexpr MachineDescription MACHINES[] = {
    {"x86_64", 62, false, "x86_64-linux", false},
    {"aarch64", 183, false, "aarch64-linux", false},
    {"x86_64-windows", 0x8664, true, "x86_64-windows", true}};

// e_type of an executable: ET_EXEC, or ET_DYN for a position-independent one.
constexpr unsigned ELF_EXECUTABLE = 2;
constexpr unsigned ELF_POSITION_INDEPENDENT = 3;
// Characteristics of a PE file: an image that can run, and one that is a library.
constexpr unsigned PE_EXECUTABLE_IMAGE = 0x0002;
constexpr unsigned PE_LIBRARY = 0x2000;

unsigned le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

// What the file at `path` is: an executable of a machine (`found` then names it, or is null for
// a machine without a name here); false when it is no executable or cannot be read (`readable`).
bool identify(const std::string& path, const MachineDescription*& found, bool& readable,
              bool& windows) {
  found = nullptr;
  windows = false;
  uint8_t head[64] = {};
  // Only a regular file is opened: a FIFO or a device could keep the read waiting.
  struct stat info;
  std::FILE* file = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                        ? std::fopen(path.c_str(), "rb")
                        : nullptr;
  readable = file != nullptr;
  if (file == nullptr) return false;
  size_t got = std::fread(head, 1, sizeof head, file);
  bool executable = false;
  unsigned code = 0;
  static const uint8_t ELF_MAGIC[4] = {0x7F, 'E', 'L', 'F'};
  if (got >= 20 && std::memcmp(head, ELF_MAGIC, 4) == 0) {
    // A little-endian ELF executable, plain or position-independent (both machines are
    // little-endian).
    unsigned type = le16(head + 16);
    executable = head[5] == 1 && (type == ELF_EXECUTABLE || type == ELF_POSITION_INDEPENDENT);
    code = le16(head + 18);
  } else if (got == sizeof head && head[0] == 'M' && head[1] == 'Z') {
    long at = static_cast<long>(head[60] | head[61] << 8 | head[62] << 16 |
                                static_cast<uint32_t>(head[63]) << 24);
    uint8_t pe[24];
    if (std::fseek(file, at, SEEK_SET) == 0 && std::fread(pe, 1, sizeof pe, file) == sizeof pe &&
        std::memcmp(pe, "PE\0\0", 4) == 0) {
      unsigned characteristics = le16(pe + 22);
      executable =
          (characteristics & PE_EXECUTABLE_IMAGE) != 0 && (characteristics & PE_LIBRARY) == 0;
      windows = true;
      code = le16(pe + 4);
    }
  }
  std::fclose(file);
  if (!executable) return false;
  for (const MachineDescription& m : MACHINES)
    if (m.windows == windows && m.elf_machine == code) found = &m;
  return true;
}

}  // namespace

const MachineDescription* machine_description(const std::string& machine) {
  for (const MachineDescription& m : MACHINES)
    if (machine == m.name || (m.long_name != nullptr && machine == m.long_name)) return &m;
  return nullptr;
}

bool name_fits_machine(const std::string& stored_name, const MachineDescription& machine,
                       std::string& error) {
  if (machine.colon_starts_stream && stored_name.find(':') != std::string::npos) {
    error =
        std::string("the name holds a colon, which the file system of the self-extractor for ") +
        machine.name +
        " reads as the start of a data stream: the file would not be written under its name";
    return false;
  }
  // The other names Windows gives a meaning of their own, which its module refuses to write.
  for (size_t start = 0; machine.windows && start <= stored_name.size();) {
    size_t end = stored_name.find('/', start);
    if (end == std::string::npos) end = stored_name.size();
    const std::string part = stored_name.substr(start, end - start);
    if (windows::is_reserved_windows_name(part.data(), part.size())) {
      const bool dropped = part.back() == '.' || part.back() == ' ';
      error = "\"" + part + "\" " +
              (dropped ? std::string("ends in a dot or a space, which the file system of the "
                                     "self-extractor for ") +
                             machine.name + " drops"
                       : std::string("is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 "
                                     "to LPT9) to the file system of the self-extractor for ") +
                             machine.name) +
              ": the file would not be written under its name";
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string own_machine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "";
#endif
}

bool known_machine(const std::string& machine) {
  return machine_description(machine) != nullptr;
}

std::string module_name_for(const std::string& machine) {
  const MachineDescription* m = machine_description(machine);
  if (machine.empty() || (m != nullptr && m->name == own_machine())) return "roriza";
  if (m == nullptr) return "roriza-" + machine;
  return std::string("roriza-") + m->name + (m->windows ? ".exe" : "");
}

bool is_windows_machine(const std::string& machine) {
  const MachineDescription* m = machine_description(machine);
  return m != nullptr && m->windows;
}

bool is_windows_module(const std::string& path) {
  const MachineDescription* found;
  bool readable;
  bool windows;
  return identify(path, found, readable, windows) && windows;
}

const MachineDescription* module_machine(const std::string& path) {
  const MachineDescription* found;
  bool readable;
  bool windows;
  return identify(path, found, readable, windows) ? found : nullptr;
}

bool module_fits_machine(const std::string& path, const std::string& machine, std::string& error) {
  const MachineDescription* wanted = machine_description(machine);
  if (wanted == nullptr) {
    error = "no machine is called " + machine;
    return false;
  }
  const MachineDescription* found;
  bool readable;
  bool windows;
  if (!identify(path, found, readable, windows)) {
    error = readable ? path + " is no self-extracting module for " + machine + ": not an executable"
                     : "cannot read the self-extracting module " + path;
    return false;
  }
  if (found != wanted) {
    error = path + " is no self-extracting module for " + machine + ": it is made for " +
            (found != nullptr ? found->name : "another machine");
    return false;
  }
  return true;
}

}  // namespace roriza
