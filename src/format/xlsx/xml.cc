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

util::Status ParseXmlWithExpat(std::string_view doc, std::string_view name, XmlHandler& handler) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  Context ctx{parser.get(), &handler, nullptr};
  XML_SetUserData(parser.get(), &ctx);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);

  constexpr std::size_t kChunk = 1 << 20;
  std::size_t pos = 0;
  do {
    std::size_t n = std::min(kChunk, doc.size() - pos);
    bool last = pos + n == doc.size();
    if (XML_Parse(ctx.parser, doc.data() + pos, static_cast<int>(n), last) == XML_STATUS_OK) {
      pos += n;
      continue;
    }
    if (ctx.thrown) std::rethrow_exception(ctx.thrown);
    if (!handler.status) return handler.status;
    if (ctx.doctype) {
      return util::Fail("part " + util::Quote(name) +
                        ": document type declarations are not allowed");
    }
    XML_Error code = XML_GetErrorCode(ctx.parser);
    return util::Failf("part {}: XML error at line {}, column {}: {}", util::Quote(name),
                       XML_GetCurrentLineNumber(ctx.parser),
                       XML_GetCurrentColumnNumber(ctx.parser) + 1, XML_ErrorString(code));
  } while (pos < doc.size());
  return util::Ok();
}

}  // namespace corvane::format::xlsx
