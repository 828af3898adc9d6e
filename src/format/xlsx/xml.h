// XML of a package part, parsed by our fast scanner when the part is plain XML (xml_scan.h)
// and by expat otherwise, with the same events and results either way. Handlers see names
// without their namespace prefix, so <x:row> and <row> match alike. Document type
// declarations are refused, as spreadsheet programs refuse them; no entity is ever loaded.
#pragma once

#include <functional>
#include <string_view>

#include "format/xlsx/package.h"
#include "util/error.h"

namespace corvane::format::xlsx {

// Attributes as expat hands them: name, value, name, value, ..., nullptr; names as written,
// with any prefix ("r:id").
using XmlAttributes = const char**;

// The value of the attribute named `name` with or without a prefix, or nullptr.
const char* Attribute(XmlAttributes attrs, std::string_view name);
// The same, only among prefixed attributes (r:id, not id; never an xmlns declaration).
const char* NamespacedAttribute(XmlAttributes attrs, std::string_view name);

// Receives the events of one part. A handler reports a failure by setting `status`; parsing
// then stops and Parse returns it.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view name, XmlAttributes attrs) = 0;
  virtual void End(std::string_view name) = 0;
  // Character data, possibly split into several calls.
  virtual void Text(std::string_view text) = 0;

  util::Status status = util::Ok();
};

// Parses part `name` of `package` (read whole, within the package's size limit) into
// `handler`. Errors: the package's, the handler's, "part %q: XML error at line %d, column %d:
// <reason>", "part %q: document type declarations are not allowed". Anything thrown by the
// handler is rethrown here after the parser has been released.
util::Status ParseXmlPart(const Package& package, std::string_view name, XmlHandler& handler);

// The same for a part that may be large (a sheet, the shared strings), parsed as it inflates and
// never held whole: the fast scanner takes the pieces as they come, and a part it turns out not
// to take is inflated again from its start for expat. `fresh` gives the handler, and gives a
// new one for that second parse (the first has seen events by then): the outcome is in the
// handler `fresh` gave last. Results and errors are ParseXmlPart's; as there, a part that fails
// to inflate or passes the size limit reports that before anything its XML holds.
util::Status StreamXmlPart(const Package& package, std::string_view name,
                           const std::function<XmlHandler&()>& fresh);

// The same for a document in memory, always through expat (`name` only labels errors).
util::Status ParseXmlWithExpat(std::string_view doc, std::string_view name, XmlHandler& handler);

}  // namespace corvane::format::xlsx
