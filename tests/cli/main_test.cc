/*
 * Runs the program's entry point in-process, with one string stream in place of standard output
 * and another for standard error. The tests compare the returned status with both streams, because
 * the same usage text goes to output when help is asked for and to error when the command is
 * absent or unknown.
 */
#include "cli/main.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/build_info.h"
#include "testing/expect.h"

namespace corvane::cli {
namespace {

std::string usageText() {
  std::ostringstream s;
  usage(s);
  return s.str();
}

TEST(MainTest, UsageHasTwentyTwoLinesWithEmDashTitle) {
  const std::string text = usageText();
  // Counts line feeds, so the last line is included only if it is terminated.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "corvane \u2014 configurable file transformation platform");
  EXPECT_NE(text.find("\n  --workers  worker-pool size (default 4)\n"), std::string::npos);
}

TEST(MainTest, HelpWordsPrintUsageOnStdoutAndIgnoreTheRest) {
  for (const char* word : {"-h", "help", "--help"}) {
    std::ostringstream out, err;
    EXPECT_OK(Main({word, "run"}, out, err));
    EXPECT_EQ(out.str(), usageText()) << word;
    EXPECT_EQ(err.str(), "") << word;
  }
}

TEST(MainTest, NoArgumentsPrintsUsageOnStderrAndFails) {
  std::ostringstream out, err;
  EXPECT_ERROR(Main({}, out, err), "no command given");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), usageText());
}

TEST(MainTest, UnknownCommandsAreMatchedExactlyAndQuoted) {
  const struct {
    // The name comes back quoted and escaped: a tab becomes a backslash and a t, an inner quote
    // gains a backslash, and byte 1 becomes \x01. Case is significant, and "-help" with one hyphen
    // is no help word.
    std::string arg;
    std::string message;
  } cases[] = {
      {"Run", "unknown command \"Run\""},
      {"HELP", "unknown command \"HELP\""},
      {"-help", "unknown command \"-help\""},
      {"", "unknown command \"\""},
      {"a\tb\"c", "unknown command \"a\\tb\\\"c\""},
      {"x\x01y", "unknown command \"x\\x01y\""},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_ERROR(Main({c.arg}, out, err), c.message);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), usageText());
  }
}

// Both spellings print the version line and then one "<name> <version> (<role>)" line for each of
// the PDF, workbook, regex and compression libraries, on standard output.
TEST(MainTest, VersionWordsPrintVersionAndLibraries) {
  for (const char* word : {"version", "--version"}) {
    std::ostringstream out, err;
    EXPECT_OK(Main({word}, out, err));
    EXPECT_EQ(err.str(), "") << word;
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "corvane " + std::string(Version())) << word;
    EXPECT_FALSE(Version().empty());
    std::string roles;
    // The version line is already consumed, so this loop sees the library lines alone. Their roles
    // are gathered into one string, which lets the check below accept them in whatever order they
    // are printed.
    while (std::getline(lines, line)) {
      EXPECT_TRUE(line.ends_with(")") && line.find(" (") != std::string::npos) << line;
      roles += line.substr(line.find(" (")) + "\n";
    }
    for (const char* role : {"(PDF reading)", "(PDF writing)", "(workbook packages)",
                             "(workbook reading)", "(regular expressions)", "(compression)"}) {
      EXPECT_NE(roles.find(role), std::string::npos) << role;
    }
  }
}

}  // namespace
}  // namespace corvane::cli
