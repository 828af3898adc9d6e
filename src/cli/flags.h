// A small command-line flag parser shared by the commands.
//
// A flag is written with one or two leading hyphens, its value after '=' or as the next argument
// (-in dir, --in=dir); a flag given twice keeps its last value. Parsing stops at the first
// argument that is not a flag (a lone "-" counts as one) or after "--"; the rest is left in
// Args(). On a problem the parser writes the message and its flag listing to the error stream
// and returns the message as the error; -h, -help and --help (unless defined) write the listing
// and return "flag: help requested". It never ends the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

class FlagSet {
 public:
  // `name` titles the listing ("Usage of <name>:"); messages go to `err`, which must outlive
  // the FlagSet.
  FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}

  // Defines a flag and returns where its value is kept (valid while the FlagSet lives).
  std::string* String(const std::string& name, std::string def, std::string help);
  std::int64_t* Int64(const std::string& name, std::int64_t def, std::string help);
  // A flag without a value (-once), or with one after '=' (-once=false): true, false, 1 or 0.
  bool* Bool(const std::string& name, std::string help);
  // A string flag that may be given several times; each value is added in order.
  std::vector<std::string>* Strings(const std::string& name, std::string help);

  // A help flag writes `intro` and the listing to `w` instead of the listing alone to the error
  // stream (it still returns "flag: help requested"). `w` must outlive the FlagSet.
  void SetHelp(std::ostream& w, std::string intro) {
    help_out_ = &w;
    help_intro_ = std::move(intro);
  }

  util::Status Parse(const std::vector<std::string>& args);

  // The arguments after the flags.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of <name>:" and two lines per flag in ascending order of name.
  void PrintUsage(std::ostream& w) const;

 private:
  struct Flag {
    std::string help;
    std::string kind;      // "string" or "int"; empty for a bool, which takes no value
    std::string def_text;  // shown as "(default X)" unless it is the kind's zero value
    std::string* str = nullptr;
    std::int64_t* num = nullptr;
    bool* flag = nullptr;
    std::vector<std::string>* list = nullptr;
  };

  util::Status fail(std::string message);
  util::Status set(const std::string& name, Flag& flag, const std::string& value);

  std::string name_;
  std::ostream& err_;
  std::map<std::string, Flag> flags_;  // ordered by name for the listing
  std::vector<std::unique_ptr<std::string>> strings_;
  std::vector<std::unique_ptr<std::int64_t>> ints_;
  std::vector<std::unique_ptr<bool>> bools_;
  std::vector<std::unique_ptr<std::vector<std::string>>> lists_;
  std::ostream* help_out_ = nullptr;
  std::string help_intro_;
  std::vector<std::string> rest_;
};

}  // namespace corvane::cli
