// The machines a self-extractor can be made for (--target): their names (x86_64-linux,
// aarch64-linux, x86_64-windows; x86_64 and aarch64 are the Linux ones), the file name of each
// machine's module ("roriza" for the machine the packer itself was built for, "roriza-MACHINE"
// for another, with ".exe" for Windows), and the check that a module file is an executable (ELF
// or PE) of the machine it is taken for.
#pragma once

#include <cstdint>
#include <string>

namespace roriza {

// What the packer knows of a machine a self-extractor can be made for.
struct MachineDescription {
  const char* name;
  uint16_t elf_machine;  // e_machine of its executables (Machine of its PE ones on Windows)
  // Its file system reads a colon in a name as the start of a data stream of the file named
  // before it (as Windows does), so a stored name with a colon would not be written as it is.
  bool colon_starts_stream;
  const char* long_name = nullptr;  // the name that says the system too, taken by --target
  bool windows = false;             // its executables are PE files, else ELF ones
};

// The description of the machine called `machine`, or nullptr for none.
const MachineDescription* machine_description(const std::string& machine);

// True when the module of `machine` writes a file under `stored_name` as it stands, beyond
// what every module requires of a name (entry_limits.h); false with `error` saying why not.
bool name_fits_machine(const std::string& stored_name, const MachineDescription& machine,
                       std::string& error);

// The machine this packer was built for, "x86_64" or "aarch64"; empty for any other.
std::string own_machine();

// True for a machine name --target takes: "x86_64-linux" (or "x86_64"), "aarch64-linux" (or
// "aarch64"), "x86_64-windows".
bool known_machine(const std::string& machine);

// The file name of the module of `machine`, looked for beside the packer or in the module
// folder of its installation.
std::string module_name_for(const std::string& machine);

// True for the name of a Windows machine.
bool is_windows_machine(const std::string& machine);
// True when the file at `path` is a Windows (PE) executable.
bool is_windows_module(const std::string& path);
// The machine the file at `path` is an executable of, or nullptr for none known here.
const MachineDescription* module_machine(const std::string& path);

// True when the file at `path` is an executable of `machine`; otherwise false with `error`
// saying what is wrong with it.
bool module_fits_machine(const std::string& path, const std::string& machine, std::string& error);

}  // namespace roriza
