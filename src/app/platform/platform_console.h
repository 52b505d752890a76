#pragma once
// The console a person started the agent from, where the two systems differ: Windows gives a
// windowed program no console of its own, POSIX programs always have their standard streams.
#include <string_view>

namespace orvane {

// Windows: the program is built as a windowed one, so that the task scheduler, Explorer and the
// Start menu never open a console window for it. Started from cmd or PowerShell it attaches to
// that console and points standard output and error at it, so that --help, usage errors,
// configuration errors and the run's lines show there. Streams the parent handed over (a pipe,
// a file) are kept as they are; a console handle that came along without its console is not
// one of them. What std::cout and std::cerr print to a console goes out as UTF-16. POSIX:
// nothing to do.
void attach_parent_console();

// True when standard output is a terminal a person watches: a TTY on POSIX, a console on
// Windows. A pipe, a file or no stream at all is not.
bool stdout_is_terminal();
// The same for standard error.
bool stderr_is_terminal();

// Writes the text (UTF-8) to that terminal at once; Windows consoles get it as UTF-16, so that
// company names show whatever the console's code page. Failures are ignored.
void write_to_terminal(std::string_view text);

}  // namespace orvane
