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

#include <memory>
#include <string_view>

#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

enum class ScanResult {
  kDone,         // every event went to the handler; handler.status holds the outcome
  kUnsupported,  // nothing went to the handler; parse the document with expat instead
};

ScanResult ScanSimpleXml(std::string_view doc, XmlHandler& handler);

// The scanner fed a document piece by piece (as a part inflates), for documents too large to
// hold whole: each element and text goes to the handler as soon as it is complete, in the
// events and order of ScanSimpleXml. Not checking the whole document first, it may find what
// it does not take after the handler has seen events: then Feed or Finish returns false, and
// the caller drops that handler and parses the document anew with expat. Once the handler has
// failed the scanner stops; Feed and Finish return true and handler.status holds the failure.
class XmlStreamScanner {
 public:
  explicit XmlStreamScanner(XmlHandler& handler);
  ~XmlStreamScanner();
  XmlStreamScanner(const XmlStreamScanner&) = delete;
  XmlStreamScanner& operator=(const XmlStreamScanner&) = delete;

  // The next piece of the document.
  bool Feed(std::string_view piece);
  // The document has ended: true when it was one the scanner takes (or the handler failed).
  bool Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  XmlHandler& handler_;
  bool refused_ = false;
};

}  // namespace corvane::format::xlsx
