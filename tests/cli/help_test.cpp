// Help, manual page and completion agree with the program: every command the help lists has
// an example, a section in the manual page and a place in the bash completion.
#include "program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quennet::cli::test {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names under "Subcommands:" in a help text.
std::vector<std::string> subcommands_in(const std::string& help) {
  std::vector<std::string> names;
  bool listing = false;
  for (const std::string& line : lines_of(help)) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing && line.rfind("  ", 0) == 0) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.push_back(name);
    } else if (listing) {
      break;
    }
  }
  return names;
}

// Every command path and its help text, found by walking the help as a user would.
struct CommandHelp {
  std::string path;
  std::string help;
};

std::vector<CommandHelp> command_helps(const std::string& prefix = "") {
  std::vector<std::string> args;
  std::istringstream words(prefix);
  for (std::string word; words >> word;) args.push_back(word);
  args.emplace_back("--help");
  const ProgramRun help = run_quennet(args);
  EXPECT_EQ(help.status, 0) << prefix;
  const std::vector<std::string> names = subcommands_in(help.out);
  if (names.empty()) return {{prefix, help.out}};
  std::vector<CommandHelp> helps;
  for (const std::string& name : names) {
    if (name == "fleet") continue;
    for (CommandHelp& leaf : command_helps(prefix.empty() ? name : prefix + " " + name))
      helps.push_back(std::move(leaf));
  }
  return helps;
}

TEST(Help, ListsEveryCommandWithAnExampleInTheManualAndTheCompletion) {
  const std::string manual = file_text(QUENNET_CLI_SOURCE_DIR "/quennet.1");
  const std::string completion = file_text(QUENNET_CLI_SOURCE_DIR "/quennet.bash-completion");
  const std::vector<CommandHelp> helps = command_helps();
  ASSERT_GE(helps.size(), 30u);
  for (const auto& [path, help] : helps) {
    // The commands that take no reader show their own examples.
    const std::string example = path == "ports"      ? "Example:\n  quennet ports"
                                : path == "discover" ? "Examples:\n  quennet discover "
                                : path == "exporter" ? "Example:\n  quennet exporter --listen 127.0.0.1:9710"
                                                     : "Example:\n  quennet --reader tcp:192.0.2.10 " + path;
    EXPECT_NE(help.find(example), std::string::npos) << path;
    EXPECT_NE(manual.find(".B " + path + "\n"), std::string::npos) << path << " is not in quennet.1";
    const std::string leaf = path.substr(path.rfind(' ') + 1);
    EXPECT_NE(completion.find(leaf), std::string::npos) << path << " is not in the completion";
  }
}

// The statuses a list names, one a line: "  3   the link ..." after "Exit status:" in the help,
// ".B 3" in the manual's EXIT STATUS section.
std::vector<std::string> help_statuses(const std::string& help) {
  std::vector<std::string> statuses;
  bool listing = false;
  for (const std::string& line : lines_of(help)) {
    if (line == "Exit status:") {
      listing = true;
    } else if (listing && line.empty()) {
      break;
    } else if (listing && line.size() > 2 && line[2] != ' ') {
      statuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return statuses;
}

std::vector<std::string> manual_statuses(const std::string& manual) {
  const std::size_t start = manual.find(".SH EXIT STATUS\n");
  const std::string section = manual.substr(start, manual.find("\n.SH ", start + 1) - start);
  std::vector<std::string> statuses;
  for (const std::string& line : lines_of(section))
    if (line.rfind(".B ", 0) == 0 && line.find_first_not_of("0123456789", 3) == std::string::npos)
      statuses.push_back(line.substr(3));
  return statuses;
}

TEST(Help, TheHelpAndTheManualListTheSameExitStatuses) {
  const std::vector<std::string> in_help = help_statuses(run_quennet({"--help"}).out);
  EXPECT_EQ(in_help, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "70", "74"}));
  EXPECT_EQ(in_help, manual_statuses(file_text(QUENNET_CLI_SOURCE_DIR "/quennet.1")));
}

TEST(Help, TopLevelHelpListsTheExitStatuses) {
  const ProgramRun help = run_quennet({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* line : {"  2   usage", "  3   the link could not be opened", "  4   the reader did not answer",
                           "  5   the reader refused", "  6   settings set"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quennet::cli::test
