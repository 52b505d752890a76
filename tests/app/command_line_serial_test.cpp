/*
 * Checks the command line twice over: first the parser by itself, then the built program as a user
 * or the scheduler starts it. parse_command_line() returns one of two things, the flags to run
 * with or an exit with its status and texts, and the table tests look at one kind each. The
 * AgentProgram tests start the real executable on a temporary data folder and judge it by exit
 * code, output streams and the files it leaves. Both halves share the expected help and usage
 * texts, which as_printed() adapts to the platform for the real program.
 */
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/configuration/config.h"
#include "app/exit_status.h"
#include "app/paths.h"
#include "app/platform/platform_files.h"
#include "support/agent_run.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Compared character by character, so a new flag or a changed description must be entered here
// too. The usage line is repeated in usage_error().
const char* const kHelp =
    "usage: orvane-agent [-h] [--tray] [--once] [--setup] [--quit] [--check]\n"
    "\n"
    "Orvane Agent\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help message and exit\n"
    "  --tray      Start minimised to system tray\n"
    "  --once      Run one headless sync then exit (Task Scheduler mode)\n"
    "  --setup     Force the Setup Wizard even if already configured\n"
    "  --quit      Ask your running agent to quit and wait for it (installer)\n"
    "  --check     Check everything a sync needs, print a report, sync nothing\n";

// What the built program prints for the text: with its own file name ("orvane-agent.exe" on
// Windows, as argparse shows it) and the console's line ends.
std::string as_printed(std::string text) {
#ifdef _WIN32
  const std::string name = "orvane-agent";
  // The search goes on one character past the last hit, so a name that has just got its ".exe" is
  // not found again and the loop ends. "orvane-agent: error" becomes "orvane-agent.exe: error";
  // "Orvane Agent" in the help is spelled differently and stays.
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
    text.insert(at + name.size(), ".exe");
#endif
  return test::with_platform_eol(text);
}

// Expected standard error for bad arguments: the usage line, then the program name and the message
// on the second line.
std::string usage_error(const std::string& message) {
  return "usage: orvane-agent [-h] [--tray] [--once] [--setup] [--quit] [--check]\norvane-agent: "
         "error: " +
         message + "\n";
}

struct FlagCase {
  std::vector<std::string> args;
  bool tray, once, setup, quit, check;
};

// A prefix is enough as long as it fits one flag. The long flags, --help among them, now start
// with different letters, so "--s" or "--c" is already clear; a new flag with one of these letters
// would make such a row ambiguous. Repeating a flag changes nothing.
TEST(CommandLine, AcceptsFlagsTheirPrefixesAndRepeats) {
  const FlagCase cases[] = {
      {{}, false, false, false, false, false},
      {{"--tray", "--once", "--setup"}, true, true, true, false, false},
      {{"--on"}, false, true, false, false, false},
      {{"--o"}, false, true, false, false, false},
      {{"--t", "--se"}, true, false, true, false, false},
      {{"--s"}, false, false, true, false, false},
      {{"--once", "--once", "--onc"}, false, true, false, false, false},
      {{"--q"}, false, false, false, true, false},
      {{"--check"}, false, false, false, false, true},
      {{"--c", "--ch"}, false, false, false, false, true},
  };
  for (const FlagCase& c : cases) {
    const auto parsed = parse_command_line("orvane-agent", c.args);
    // This has to stop the test on a mismatch, because std::get would throw on the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << ::testing::PrintToString(c.args);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.tray, c.tray);
    EXPECT_EQ(line.once, c.once);
    EXPECT_EQ(line.setup, c.setup);
    EXPECT_EQ(line.quit, c.quit);
    EXPECT_EQ(line.check, c.check);
  }
}

struct ExitCase {
  std::vector<std::string> args;
  int status;
  std::string out, err;
};

// Help wins over an unknown argument before it. Unknown arguments are collected into one message
// without the accepted ones, so "now --once -x" names "now -x". After "--" even "--once" is no
// longer a flag. A value given to a shortened flag is reported under the full name: "--chec=1"
// complains about --check.
TEST(CommandLine, HelpEndsWithZeroAndBadArgumentsWithTwo) {
  const ExitCase cases[] = {
      {{"--help"}, 0, kHelp, ""},
      {{"-h"}, 0, kHelp, ""},
      {{"--he"}, 0, kHelp, ""},
      {{"--bogus", "--help"}, 0, kHelp, ""},
      {{"--bogus"}, 2, "", usage_error("unrecognized arguments: --bogus")},
      {{"now", "--once", "-x"}, 2, "", usage_error("unrecognized arguments: now -x")},
      {{"-"}, 2, "", usage_error("unrecognized arguments: -")},
      {{"--", "--once"}, 2, "", usage_error("unrecognized arguments: --once")},
      {{"--once=yes"}, 2, "", usage_error("argument --once: ignored explicit argument 'yes'")},
      {{"--chec=1"}, 2, "", usage_error("argument --check: ignored explicit argument '1'")},
  };
  for (const ExitCase& c : cases) {
    const auto parsed = parse_command_line("orvane-agent", c.args);
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed))
        << ::testing::PrintToString(c.args);
    const CommandLineExit& exit = std::get<CommandLineExit>(parsed);
    EXPECT_EQ(exit.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(exit.out, c.out);
    EXPECT_EQ(exit.err, c.err);
  }
}

// The real program, with its data folder in a temporary APPDATA.
class AgentProgram : public ::testing::Test {
 protected:
  // Runs that share one test share this folder too, so the log and config.ini of an earlier run
  // are still there for the next.
  test::RunResult run(const std::vector<std::string>& args) {
    return test::run_agent(args, appdata_.path());
  }
  std::filesystem::path data_dir() const { return appdata_ / "Orvane"; }

  test::TempDir appdata_;
};

TEST_F(AgentProgram, UsageCreatesTheDataFolderAndLogFirst) {
  const test::RunResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, as_printed(kHelp));
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(data_dir() / "orvane_agent.log"));
  // The log is opened before the arguments are judged, but a run that just prints help writes no
  // line to it.
  EXPECT_EQ(std::filesystem::file_size(data_dir() / "orvane_agent.log"), 0u);

  const test::RunResult bad = run({"--once", "extra"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, as_printed(usage_error("unrecognized arguments: extra")));
}

// Without config.ini the headless run has nothing to sync, which the scheduler must hear.
TEST_F(AgentProgram, HeadlessRunWithAllFlagsEndsQuietlyAsNotConfigured) {
  // "--on" is short for --once, and it outweighs --setup and --tray: the run stays headless and
  // prints nothing.
  const test::RunResult result = run({"--setup", "--tray", "--on"});
  EXPECT_EQ(result.exit_code, exit_status::not_configured);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

struct BadConfigCase {
  const char* text;
  std::string fault;
};

TEST_F(AgentProgram, BrokenConfigEndsTheHeadlessRunWithOneClearLine) {
  const BadConfigCase cases[] = {
      {"[agent]\nuser_id = u\nmaster_key = \xFF\n", "config.ini line 3: text is not valid UTF-8"},
      {"[agent]\nuser_id = u\napi_key = a\nAPI_key = b\n",
       "config.ini line 4: option \"api_key\" given twice in section [agent]"},
      {"[agent]\nuser_id = u\napi key\n",
       "config.ini line 3: line has no \"=\" or \":\" between option name and value"},
  };
  std::filesystem::create_directories(data_dir());
  const std::filesystem::path config = data_dir() / "config.ini";
  for (const BadConfigCase& c : cases) {
    test::write_file(config, c.text);
    const test::RunResult result = run({"--once"});
    EXPECT_EQ(result.exit_code, exit_status::not_configured);
    EXPECT_EQ(result.out, "");
    // rfind() from position 0 can match nowhere but at the start, so this asks whether the text
    // begins with the fault.
    EXPECT_EQ(result.err.rfind(c.fault, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // one line
    // The line end is cut off by its platform length, since it may be two characters; what is left
    // must close with the file's path and reappear in the log.
    const std::string message = result.err.substr(0, result.err.size() - platform_eol().size());
    EXPECT_TRUE(message.ends_with("(" + config.string() + ")")) << message;
    const std::string log = test::read_file(data_dir() / "orvane_agent.log");
    // The log grows over the rows of the table, so it is its end that is compared and not the
    // whole text.
    EXPECT_TRUE(log.ends_with("[ERROR] " + message + std::string(platform_eol()))) << log;
    EXPECT_EQ(test::read_file(config), c.text);
  }
}

TEST_F(AgentProgram, DataFolderThatCannotBeCreatedIsReportedNotACrash) {
  // A plain file where APPDATA should be a folder: nothing can be created below it. run() is of no
  // use here, as it passes the temporary folder itself.
  test::write_file(appdata_ / "not-a-folder", "x");
  const test::RunResult result =
      test::run_program(test::built_program("orvane-agent"), {"--once"},
                        {"APPDATA=" + (appdata_ / "not-a-folder").string()}, 60);
  EXPECT_EQ(result.exit_code, 1);
  // The text after the colon is left open; just the start with the folder's path is fixed.
  EXPECT_EQ(result.err.rfind("Cannot create the data folder " +
                                 (appdata_ / "not-a-folder" / "Orvane").string() + ": ",
                             0),
            0u)
      << result.err;
}

// Not in silence: the reason goes to standard error, and the lines after it.
TEST_F(AgentProgram, RunsOnWithoutALogWhenTheLogCannotBeOpened) {
  // A folder that bears the log's name makes the log impossible to open while the data folder
  // itself is fine.
  std::filesystem::create_directories(data_dir() / "orvane_agent.log");
  const test::RunResult result = run({"--once"});
  EXPECT_EQ(result.exit_code, exit_status::not_configured);
  EXPECT_THAT(result.err, ::testing::HasSubstr("[ERROR] Activity log " +
                                               path_text(data_dir() / "orvane_agent.log") +
                                               " cannot be written (it is not a regular file"));
  EXPECT_THAT(result.err, ::testing::HasSubstr("[ERROR] Agent not configured"));
}

}  // namespace
}  // namespace orvane
