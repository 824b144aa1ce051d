#pragma once
// The program's start as each desktop target sees it: its arguments as
// UTF-8 text, and its standard streams ready to write to.
//
// Linux hands main() the arguments as they are (UTF-8). Windows hands main()
// the arguments in the ANSI code page, where a name outside it is already
// lost: they are read again from the wide command line. The Windows program
// is a GUI program (a double-click opens no console window), so where it was
// started from a console it attaches to that console for what it writes
// there (--help, --version, --analyse, a capture's progress, errors);
// standard output and error that were redirected (a file, a pipe) stay so.
#include <string>
#include <vector>

namespace moxa::platform {

// The arguments after the program's name.
std::vector<std::string> StartProgram(int argc, char** argv);

}  // namespace moxa::platform
