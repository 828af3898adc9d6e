// Parsing a part: the fast scanner of xml_scan.cc when the part is plain XML, else expat.
// expat glue: C callbacks forward to an XmlHandler with local names; exceptions never cross
// expat's C frames (they are caught in the callback, parsing is stopped, and the exception is
// rethrown once XML_Parse has returned). Names are matched without their prefix rather than by
// namespace URI: workbook parts use one vocabulary each, and stripping a short prefix costs far
// less per element than expat's namespace processing.
// Tested by tests/format/xlsx/xml_scan_test.cc and tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/xml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "format/xlsx/part_buffer.h"
#include "format/xlsx/xml_scan.h"
#include "util/quote.h"

namespace corvane::format::xlsx {

namespace {

std::string_view localName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

struct Context {
  XML_Parser parser;
  XmlHandler* handler;
  std::exception_ptr thrown;
  bool doctype = false;
};

void stop(Context* ctx) { XML_StopParser(ctx->parser, XML_FALSE); }

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* ctx = static_cast<Context*>(data);
  try {
    ctx->handler->Start(localName(name), attrs);
    if (!ctx->handler->status) stop(ctx);
  } catch (...) {
    ctx->thrown = std::current_exception();
    stop(ctx);
  }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto* ctx = static_cast<Context*>(data);
  try {
    ctx->handler->End(localName(name));
    if (!ctx->handler->status) stop(ctx);
  } catch (...) {
    ctx->thrown = std::current_exception();
    stop(ctx);
  }
}

void XMLCALL onText(void* data, const XML_Char* text, int len) {
  auto* ctx = static_cast<Context*>(data);
  try {
    ctx->handler->Text(std::string_view(text, static_cast<std::size_t>(len)));
    if (!ctx->handler->status) stop(ctx);
  } catch (...) {
    ctx->thrown = std::current_exception();
    stop(ctx);
  }
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* ctx = static_cast<Context*>(data);
  ctx->doctype = true;
  stop(ctx);
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

const char* Attribute(XmlAttributes attrs, std::string_view name) {
  for (int i = 0; attrs[i] != nullptr; i += 2) {
    if (localName(attrs[i]) == name) return attrs[i + 1];
  }
  return nullptr;
}

const char* NamespacedAttribute(XmlAttributes attrs, std::string_view name) {
  for (int i = 0; attrs[i] != nullptr; i += 2) {
    const char* colon = std::strchr(attrs[i], ':');
    if (colon != nullptr && std::strncmp(attrs[i], "xmlns:", 6) != 0 &&
        localName(attrs[i]) == name) {
      return attrs[i + 1];
    }
  }
  return nullptr;
}

namespace {

// expat fed piece by piece; the last call to Feed or Finish gives the outcome.
class ExpatStream {
 public:
  ExpatStream(std::string_view name, XmlHandler& handler)
      : parser_(XML_ParserCreate(nullptr)), name_(name), handler_(handler) {
    if (!parser_) throw std::bad_alloc();
    ctx_ = Context{parser_.get(), &handler, nullptr};
    XML_SetUserData(parser_.get(), &ctx_);
    XML_SetElementHandler(parser_.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser_.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser_.get(), onDoctype);
  }

  util::Status Feed(std::string_view piece) {
    constexpr std::size_t kChunk = 1 << 20;  // XML_Parse takes an int length
    do {
      std::size_t n = std::min(kChunk, piece.size());
      if (XML_Parse(parser_.get(), piece.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
        return failure();
      }
      piece.remove_prefix(n);
    } while (!piece.empty());
    return util::Ok();
  }

  util::Status Finish() {
    if (XML_Parse(parser_.get(), "", 0, XML_TRUE) != XML_STATUS_OK) return failure();
    return util::Ok();
  }

 private:
  util::Status failure() {
    if (ctx_.thrown) std::rethrow_exception(ctx_.thrown);
    if (!handler_.status) return handler_.status;
    if (ctx_.doctype) {
      return util::Fail("part " + util::Quote(name_) +
                        ": document type declarations are not allowed");
    }
    XML_Error code = XML_GetErrorCode(parser_.get());
    return util::Failf("part {}: XML error at line {}, column {}: {}", util::Quote(name_),
                       XML_GetCurrentLineNumber(parser_.get()),
                       XML_GetCurrentColumnNumber(parser_.get()) + 1, XML_ErrorString(code));
  }

  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::string_view name_;
  XmlHandler& handler_;
  Context ctx_{};
};

}  // namespace

util::Status ParseXmlPart(const Package& package, std::string_view name, XmlHandler& handler) {
  // The whole part in memory (the package bounds its size): the fast scanner takes most parts;
  // whatever it leaves goes to expat.
  PartBuffer buffer;
  buffer.Reserve(package.SizeHint(name));
  util::Status read = package.Stream(name, [&](std::string_view chunk) {
    buffer.Append(chunk);
    return util::Ok();
  });
  if (!read) return read;
  std::string_view doc = buffer.View();
  if (ScanSimpleXml(doc, handler) == ScanResult::kDone) return handler.status;
  return ParseXmlWithExpat(doc, name, handler);
}

util::Status StreamXmlPart(const Package& package, std::string_view name,
                           const std::function<XmlHandler&()>& fresh) {
  // Once parsing is over (the handler failed, or expat found an error) the rest of the part is
  // still inflated, unparsed: a part that is broken further on, or too large, must say so,
  // as it did when parts were read whole before parsing. Likewise an exception from the
  // handler waits until the part has been read to the end.
  std::exception_ptr thrown;
  {
    XmlHandler& handler = fresh();
    XmlStreamScanner scanner(handler);
    bool over = false, refused = false;
    util::Status read = package.Stream(name, [&](std::string_view chunk) -> util::Status {
      if (over) return util::Ok();
      try {
        if (!scanner.Feed(chunk)) {
          refused = true;
          return util::Fail("");  // stops inflating: expat starts again from the beginning
        }
      } catch (...) {
        thrown = std::current_exception();
      }
      over = thrown || !handler.status;
      return util::Ok();
    });
    if (!refused) {
      if (!read) return read;
      if (thrown) std::rethrow_exception(thrown);
      if (scanner.Finish()) return handler.status;
    }
  }

  XmlHandler& handler = fresh();
  ExpatStream expat(name, handler);
  util::Status parsed = util::Ok();
  util::Status read = package.Stream(name, [&](std::string_view chunk) -> util::Status {
    if (!parsed || thrown) return util::Ok();
    try {
      parsed = expat.Feed(chunk);
    } catch (...) {
      thrown = std::current_exception();
    }
    return util::Ok();
  });
  if (!read) return read;
  if (thrown) std::rethrow_exception(thrown);
  if (!parsed) return parsed;
  return expat.Finish();
}

util::Status ParseXmlWithExpat(std::string_view doc, std::string_view name, XmlHandler& handler) {
  ExpatStream expat(name, handler);
  if (auto st = expat.Feed(doc); !st) return st;
  return expat.Finish();
}

}  // namespace corvane::format::xlsx
