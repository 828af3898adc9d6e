// A fast scanner for the plain XML that spreadsheet programs write: elements, attributes, text
// and the predefined and numeric character references, in UTF-8. It is several times faster
// than expat on sheet data, where a cell costs a handful of events.
//
// It never decides anything expat would decide otherwise: a first pass checks that the whole
// document is well formed and uses nothing but those constructs; only then does a second pass
// hand events to the handler. A document with anything else (comments, CDATA, processing
// instructions, a document type, other encodings, or any error) is left to expat, which gives
// the result or the error message.
#pragma once

#include <string_view>

#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

enum class ScanResult {
  kDone,         // every event went to the handler; handler.status holds the outcome
  kUnsupported,  // nothing went to the handler; parse the document with expat instead
};

ScanResult ScanSimpleXml(std::string_view doc, XmlHandler& handler);

}  // namespace corvane::format::xlsx
