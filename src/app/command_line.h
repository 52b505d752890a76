#pragma once
// The agent's command line: five flags, argparse-style usage, help and errors.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

struct CommandLine {
  bool tray = false;   // start with the main window hidden
  bool once = false;   // one headless sync, then exit
  bool setup = false;  // show the setup window even when configured
  bool quit = false;   // ask the user's running agent to quit, and wait (the installer)
  bool check = false;  // check every link a sync needs, print a report, sync nothing
};

// The process should end instead of running: after the help text (status 0) or a command-line
// error (status 2). `out` goes to standard output, `err` to standard error.
struct CommandLineExit {
  int status = 0;
  std::string out;
  std::string err;
};

// `program` is the name shown in the usage line; `args` excludes it. Long options may be given
// by any unambiguous prefix (`--on` is `--once`); flags may repeat.
std::variant<CommandLine, CommandLineExit> parse_command_line(std::string_view program,
                                                              const std::vector<std::string>& args);

}  // namespace orvane
