// Package relationships: how one part names the parts it uses ("the workbook's sheets are
// these parts"). A part's relationships live in <dir>/_rels/<file>.rels; each has an Id, a Type
// URI and a Target that is absolute ("/xl/worksheets/sheet1.xml") or relative to the part's
// folder ("worksheets/sheet1.xml", "../xl/styles.xml").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/xlsx/package.h"
#include "util/error.h"

namespace corvane::format::xlsx {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // the part name, resolved (no leading '/'); empty for external targets
};

// The name of the part holding the relationships of `part` ("" for the package itself).
std::string RelationshipsPartName(std::string_view part);

// `target` resolved against the folder of `source_part`, with "." and ".." segments removed.
std::string ResolveTarget(std::string_view source_part, std::string_view target);

// The relationships of `part`. A missing relationships part is an error ("missing part %q").
util::Result<std::vector<Relationship>> ReadRelationships(const Package& package,
                                                          std::string_view part);

// The first relationship whose type ends with "/" + `kind` ("officeDocument", "styles"), or
// nullptr. Matching the last segment accepts both the transitional and the strict URIs.
const Relationship* FindByType(const std::vector<Relationship>& rels, std::string_view kind);

}  // namespace corvane::format::xlsx
