/*
 * Table-driven checks of the command-line parser. A case builds a fresh Parsed, which registers
 * one string flag and one integer flag and then parses, so the status, the values behind the flag
 * pointers, the leftover arguments and the error text can be compared together. A refused argument
 * must give its message, a line feed and then the listing; a successful parse must write nothing.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/expect.h"

namespace corvane::cli {
namespace {

constexpr const char* kListing =
    "Usage of t:\n"
    "  -in string\n"
    "    \tinput directory\n"
    "  -workers int\n"
    "    \tworker-pool size (default 4)\n";

// Declaration order matters, because members are initialised in that order: err must exist before
// flags takes it, and both flags must be registered before status runs Parse.
struct Parsed {
  std::ostringstream err;
  FlagSet flags{"t", err};
  std::string* in = flags.String("in", "", "input directory");
  std::int64_t* workers = flags.Int64("workers", 4, "worker-pool size");
  util::Status status;

  explicit Parsed(const std::vector<std::string>& args) : status(flags.Parse(args)) {}
};

TEST(FlagSetTest, AcceptsBothHyphenFormsAndBothValueForms) {
  // Only the first '=' splits a flag from its value, so "--in=a=b" gives "a=b". A string flag
  // takes the next argument even if that is "-workers". Parsing stops at the first plain argument
  // or a lone "-", which stay in the rest, and after "--", which is dropped. A repeated flag keeps
  // its last value.
  struct {
    std::vector<std::string> args;
    std::string in;
    std::int64_t workers;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, "", 4, {}},
      {{"-in", "d"}, "d", 4, {}},
      {{"--in", "d", "-workers=2"}, "d", 2, {}},
      {{"--in=a=b", "--workers", "-3"}, "a=b", -3, {}},
      {{"-in", "x", "-in", "y"}, "y", 4, {}},
      {{"-in="}, "", 4, {}},
      {{"-in", "-workers"}, "-workers", 4, {}},
      {{"extra", "-in", "d"}, "", 4, {"extra", "-in", "d"}},
      {{"-in", "d", "--", "-workers", "9"}, "d", 4, {"-workers", "9"}},
      {{"-in", "d", "-", "x"}, "d", 4, {"-", "x"}},
      {{"--workers=+7"}, "", 7, {}},
      {{"--workers=-9223372036854775808"}, "", INT64_MIN, {}},
  };
  for (const auto& c : cases) {
    Parsed p(c.args);
    ASSERT_OK(p.status);
    EXPECT_EQ(*p.in, c.in);
    EXPECT_EQ(*p.workers, c.workers);
    EXPECT_EQ(p.flags.Args(), c.rest);
    EXPECT_EQ(p.err.str(), "");
  }
}

TEST(FlagSetTest, ReportsProblemsThenTheListing) {
  // Messages name the flag with one hyphen however it was typed, and tell malformed numbers from
  // well-formed ones too large for 64 bits.
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-in", "d", "--workers"}, "flag needs an argument: -workers"},
      {{"-workers", "four"}, "invalid value \"four\" for flag -workers: parse error"},
      {{"-workers", ""}, "invalid value \"\" for flag -workers: parse error"},
      {{"-workers", "1.5"}, "invalid value \"1.5\" for flag -workers: parse error"},
      {{"-workers", "+-1"}, "invalid value \"+-1\" for flag -workers: parse error"},
      {{"-workers", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -workers: value out of range"},
      {{"---in", "d"}, "bad flag syntax: ---in"},
      {{"-=d"}, "bad flag syntax: -=d"},
      {{"--=d"}, "bad flag syntax: --=d"},
  };
  for (const auto& c : cases) {
    Parsed p(c.args);
    EXPECT_ERROR(p.status, c.message);
    EXPECT_EQ(p.err.str(), c.message + "\n" + kListing);
  }
}

TEST(FlagSetTest, HelpFlagWritesListingAndReturnsHelpRequested) {
  for (const char* help : {"-h", "-help", "--help", "--h"}) {
    // Parsing ends at the help flag, so the undefined -nope after it adds no message.
    Parsed p({"-in", "d", help, "-nope"});
    EXPECT_ERROR(p.status, "flag: help requested");
    EXPECT_EQ(p.err.str(), kListing);
  }
}

TEST(FlagSetTest, ListingWithoutFlagsIsTheTitleAlone) {
  std::ostringstream err;
  FlagSet flags("template list", err);
  EXPECT_ERROR(flags.Parse({"-v"}), "flag provided but not defined: -v");
  EXPECT_EQ(err.str(), "flag provided but not defined: -v\nUsage of template list:\n");
}

}  // namespace
}  // namespace corvane::cli
