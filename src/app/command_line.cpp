/*
 * Turns the argument list into either a set of switches or an exit with ready-made output. One
 * table of flags drives both the matching and the help text, and each entry points at the
 * CommandLine member it sets. Parsing reads all arguments before it decides, so the outcome
 * follows a fixed rank: help, then the first option error, then unrecognized arguments, then the
 * switches.
 */
#include "app/command_line.h"

#include <optional>

#include "app/exit_status.h"
#include "app/product_names.h"

namespace orvane {
namespace {

struct Flag {
  std::string_view name;
  std::string_view help;
  bool CommandLine::*field;  // nullptr for --help
};

// --help must stay first, because help_text and the -h match use index 0. The first letters all
// differ, so "--o" is enough for --once; a new flag that shares a letter makes that short form
// ambiguous. usage_line lists the flags by hand and needs the same change.
constexpr Flag kFlags[] = {
    {"--help", "show this help message and exit", nullptr},
    {"--tray", "Start minimised to system tray", &CommandLine::tray},
    {"--once", "Run one headless sync then exit (Task Scheduler mode)", &CommandLine::once},
    {"--setup", "Force the Setup Wizard even if already configured", &CommandLine::setup},
    {"--quit", "Ask your running agent to quit and wait for it (installer)", &CommandLine::quit},
    {"--check", "Check everything a sync needs, print a report, sync nothing", &CommandLine::check},
};

std::string usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--tray] [--once] [--setup] [--quit] [--check]\n";
}

std::string help_text(std::string_view program) {
  std::string text =
      usage_line(program) + "\n" + std::string(AGENT_PRODUCT_NAME) + "\n\noptions:\n";
  text += "  -h, --help  " + std::string(kFlags[0].help) + "\n";
  for (const Flag& flag : kFlags) {
    if (!flag.field) continue;
    std::string left = "  " + std::string(flag.name);
    // Fourteen columns match the width of the "-h, --help" line above. A flag name longer than
    // twelve characters would be cut here.
    left.resize(14, ' ');
    text += left + std::string(flag.help) + "\n";
  }
  return text;
}

CommandLineExit usage_error(std::string_view program, const std::string& message) {
  return {exit_status::usage_error, "",
          usage_line(program) + std::string(program) + ": error: " + message + "\n"};
}

// The flag an argument names, exactly or by an unambiguous prefix of at least "--x".
struct Match {
  const Flag* flag = nullptr;
  std::string ambiguity;  // set when the prefix fits more than one flag
};

Match match_flag(std::string_view arg) {
  if (arg == "-h") return {&kFlags[0], {}};
  if (!arg.starts_with("--") || arg.size() < 3) return {};
  Match match;
  std::string candidates;
  int count = 0;
  for (const Flag& flag : kFlags) {
    // An exact name wins at once, even if it is also the start of another flag's name.
    if (flag.name == arg) return {&flag, {}};
    if (flag.name.starts_with(arg)) {
      match.flag = &flag;
      candidates += (count++ ? ", " : "") + std::string(flag.name);
    }
  }
  if (count > 1)
    return {nullptr, "ambiguous option: " + std::string(arg) + " could match " + candidates};
  return match;
}

}  // namespace

std::variant<CommandLine, CommandLineExit> parse_command_line(
    std::string_view program, const std::vector<std::string>& args) {
  CommandLine result;
  std::vector<std::string> unrecognized;
  std::optional<std::string> first_error;
  bool help = false;
  bool only_positionals = false;
  for (const std::string& arg : args) {
    if (!only_positionals && arg == "--") {
      only_positionals = true;
      continue;
    }
    // A lone "-" and whatever follows "--" count as positionals. The agent takes none, so they end
    // up among the unrecognized arguments.
    if (only_positionals || !arg.starts_with("-") || arg == "-") {
      unrecognized.push_back(arg);
      continue;
    }
    // Without "=" the position is npos and substr keeps the whole argument. "--once=1" is matched
    // as "--once" and then refused, since no flag takes a value.
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const Match match = match_flag(name);
    if (!match.ambiguity.empty()) {
      // Only the first error is kept, and the loop goes on because a later --help still outranks
      // it.
      if (!first_error) first_error = match.ambiguity;
      continue;
    }
    if (!match.flag) {
      unrecognized.push_back(arg);
      continue;
    }
    if (equals != std::string::npos) {
      if (!first_error)
        first_error = "argument " + std::string(match.flag->name) +
                      ": ignored explicit argument '" + arg.substr(equals + 1) + "'";
      continue;
    }
    // A null member pointer marks --help. Repeating a flag only sets the same switch again.
    if (match.flag->field)
      result.*(match.flag->field) = true;
    else
      help = true;
  }
  if (help) return CommandLineExit{0, help_text(program), ""};
  if (first_error) return usage_error(program, *first_error);
  if (!unrecognized.empty()) {
    std::string listed;
    for (const std::string& arg : unrecognized) listed += (listed.empty() ? "" : " ") + arg;
    return usage_error(program, "unrecognized arguments: " + listed);
  }
  return result;
}

}  // namespace orvane
