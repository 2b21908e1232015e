// The program's arguments as the module reads every name: as UTF-8 bytes. A POSIX system gives
// them as they were typed; Windows keeps them as wide characters and hands the C runtime's
// narrow ones over in the ANSI code page, which holds few of the letters a name may have.
#pragma once

namespace roriza {

// Replaces `argc` and `argv` with the program's arguments in UTF-8 where the system gave them
// in another form; leaves them as they are elsewhere. The new ones last until the program ends.
void take_utf8_arguments(int& argc, char**& argv);

}  // namespace roriza
