// The template command: lists the built-in PDF layout templates and describes one as JSON,
// without reading any PDF.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// `corvane template <subcommand> ...` with the arguments after the word "template". A missing or
// unknown subcommand writes the usage text to `err` and fails with "template: no subcommand given
// (try: template describe <name>, template list)" or "template: unknown subcommand %q".
util::Status templateCmd(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// Prints the template names as an indented JSON array.
util::Status templateList(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);

// Prints the structure of the one named template as indented JSON.
util::Status templateDescribe(const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err);

void templateUsage(std::ostream& w);

}  // namespace corvane::cli
