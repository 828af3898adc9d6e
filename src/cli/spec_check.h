// What `corvane check` finds in a spec without any input: JSON errors with their line and
// column, keys the loader ignores, the loader's and validator's own refusal, unknown formats,
// operations and filter operators with the nearest valid name, every setting that a run would
// only meet at the first row (patterns, date layouts, lookup and split settings), and what a
// run refuses when it starts (a file the spec names, an output's target settings its writer
// cannot use). A PDF layout template file of the spec's is described as the template command
// describes a built-in template.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/pdf/pdf_templates.h"
#include "model/spec.h"

namespace corvane::cli {

struct Finding {
  bool error = false;  // else a warning
  std::string text;
};

struct SpecCheck {
  std::vector<Finding> findings;
  // The loaded spec when it loaded and validated; checks after loading may still have found
  // errors.
  std::optional<model::Spec> spec;
  // The description of the source's pdfTemplateFile when it was read and is a valid template.
  std::optional<format::pdf::TemplateSchema> template_file;

  bool HasErrors() const;
};

// Checks the bytes of the spec file at `spec_path`, whose folder relative paths in the spec
// count from. Findings come in the order they were met.
SpecCheck CheckSpec(std::string_view text, const std::string& spec_path);

// The name of `candidates` nearest to `name` (letter case aside), when it is near enough to be a
// likely slip: at most a third of the name's length apart, and never more than 3 edits; else
// nothing.
std::optional<std::string> NearestName(std::string_view name,
                                       const std::vector<std::string>& candidates);

}  // namespace corvane::cli
