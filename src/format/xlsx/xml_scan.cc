// The fast XML scanner: one class run twice, first to check (no handler), then to emit. Both
// runs take the same decisions, so the emitting run never meets what the checking run refused.
//
// What is accepted, exactly as XML 1.0 defines it: an optional UTF-8 byte-order mark, an
// optional declaration <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"]?>,
// white space, one root element, white space. Names are ASCII. Text and attribute values are
// UTF-8 XML characters; "\r\n" and "\r" read as "\n"; in attribute values tab, line feed and
// carriage return read as a blank; &lt; &gt; &amp; &quot; &apos; &#N; &#xN; are decoded.
// Tested by tests/format/xlsx/xml_scan_test.cc.
#include "format/xlsx/xml_scan.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/text.h"

namespace corvane::format::xlsx {

namespace {

constexpr std::size_t kMaxDepth = 256;

bool nameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool nameChar(unsigned char c) {
  return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that text and attribute values can hold as they are: printable ASCII but & < >.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>';
  }
};
constexpr PlainBytes kPlain;

bool xmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string_view localName(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

template <bool kEmit>
class Scanner {
 public:
  Scanner(std::string_view doc, XmlHandler* handler) : doc_(doc), handler_(handler) {}

  // false: the document is not one this scanner takes (or, while emitting, never).
  bool Run() {
    if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (doc_.substr(pos_, 2) == "<?" && !declaration()) return false;
    skipSpace();
    if (!content()) return false;
    skipSpace();
    return pos_ == doc_.size();
  }

 private:
  bool stopped() const { return kEmit && !handler_->status; }

  void skipSpace() {
    while (pos_ < doc_.size() && isSpace(doc_[pos_])) ++pos_;
  }

  bool expect(char c) {
    if (pos_ >= doc_.size() || doc_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool expect(std::string_view word) {
    if (doc_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A quoted pseudo-attribute value of the declaration.
  bool declValue(std::string_view& value) {
    skipSpace();
    if (!expect('=')) return false;
    skipSpace();
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) return false;
    char quote = doc_[pos_++];
    std::size_t end = doc_.find(quote, pos_);
    if (end == std::string_view::npos) return false;
    value = doc_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

  bool declaration() {
    if (!expect("<?xml") || pos_ >= doc_.size() || !isSpace(doc_[pos_])) return false;
    skipSpace();
    std::string_view value;
    if (!expect("version") || !declValue(value) || value != "1.0") return false;
    std::size_t before = pos_;
    skipSpace();
    if (pos_ > before && expect("encoding")) {
      if (!declValue(value) || !util::EqualFold(value, "UTF-8")) return false;
      before = pos_;
      skipSpace();
    }
    if (pos_ > before && expect("standalone")) {
      if (!declValue(value) || (value != "yes" && value != "no")) return false;
      skipSpace();
    }
    return expect("?>");
  }

  bool name(std::string_view& out) {
    std::size_t start = pos_;
    if (pos_ >= doc_.size() || !nameStart(static_cast<unsigned char>(doc_[pos_]))) return false;
    ++pos_;
    while (pos_ < doc_.size() && nameChar(static_cast<unsigned char>(doc_[pos_]))) ++pos_;
    out = doc_.substr(start, pos_ - start);
    return true;
  }

  // A reference at doc_[i] == '&': checks it and, when `out` is given, appends its character.
  bool reference(std::size_t& i, std::string* out) {
    std::size_t semi = doc_.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) return false;
    std::string_view ref = doc_.substr(i + 1, semi - i - 1);
    char c = 0;
    if (ref == "lt") {
      c = '<';
    } else if (ref == "gt") {
      c = '>';
    } else if (ref == "amp") {
      c = '&';
    } else if (ref == "quot") {
      c = '"';
    } else if (ref == "apos") {
      c = '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      std::uint32_t code = 0;
      for (char d : digits) {
        int v = (d >= '0' && d <= '9')               ? d - '0'
                : hex && (d >= 'a' && d <= 'f')       ? d - 'a' + 10
                : hex && (d >= 'A' && d <= 'F')       ? d - 'A' + 10
                                                      : -1;
        if (v < 0) return false;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        if (code > 0x10FFFF) return false;
      }
      if (!xmlChar(code)) return false;
      if (out != nullptr) util::AppendRune(*out, static_cast<char32_t>(code));
      i = semi + 1;
      return true;
    } else {
      return false;
    }
    if (out != nullptr) *out += c;
    i = semi + 1;
    return true;
  }

  // A non-ASCII character at doc_[i]: its length when it is a valid XML character, else 0.
  std::size_t wideChar(std::size_t i) const {
    util::DecodedRune d = util::DecodeRune(doc_, i);
    if (!d.valid || d.rune == 0xFFFE || d.rune == 0xFFFF) return 0;
    return static_cast<std::size_t>(d.width);
  }

  // Characters from pos_ up to `end` (exclusive). In attribute values white space becomes a
  // blank. Decodes into `out` when it is given; `plain` says whether the text needs no decoding.
  bool characters(std::size_t end, bool attribute, std::string* out, bool& plain) {
    plain = true;
    std::size_t i = pos_;
    std::size_t run = i;  // start of bytes not yet copied to `out`
    auto flush = [&](std::size_t to) {
      if (out != nullptr) out->append(doc_.data() + run, to - run);
    };
    while (i < end) {
      while (i < end && kPlain.plain[static_cast<unsigned char>(doc_[i])]) ++i;
      if (i == end) break;
      auto b = static_cast<unsigned char>(doc_[i]);
      if (b >= 0x80) {
        std::size_t w = wideChar(i);
        if (w == 0) return false;
        i += w;
        continue;
      }
      switch (b) {
        case '&':
          plain = false;
          flush(i);
          if (!reference(i, out)) return false;
          run = i;
          continue;
        case '<': return false;  // only inside attribute values can this be reached
        case '>':
          if (!attribute && i >= pos_ + 2 && doc_[i - 1] == ']' && doc_[i - 2] == ']') {
            return false;  // "]]>" may not appear in text
          }
          ++i;
          continue;
        case '\r':
          plain = false;
          flush(i);
          if (out != nullptr) *out += attribute ? ' ' : '\n';
          ++i;
          if (i < end && doc_[i] == '\n') ++i;
          run = i;
          continue;
        case '\t':
        case '\n':
          if (attribute) {
            plain = false;
            flush(i);
            if (out != nullptr) *out += ' ';
            run = ++i;
          } else {
            ++i;
          }
          continue;
        default: return false;  // other control characters
      }
    }
    flush(end);
    return true;
  }

  bool text() {
    std::size_t end = doc_.find('<', pos_);
    if (end == std::string_view::npos) return false;
    bool plain = true;
    if constexpr (kEmit) {
      scratch_.clear();
      if (!characters(end, false, &scratch_, plain)) return false;
      handler_->Text(plain ? doc_.substr(pos_, end - pos_) : std::string_view(scratch_));
    } else {
      if (!characters(end, false, nullptr, plain)) return false;
    }
    pos_ = end;
    return true;
  }

  // A start tag at doc_[pos_] == '<'; `empty` tells whether it closed itself.
  bool startTag(std::string_view& element, bool& empty) {
    ++pos_;
    if (!name(element)) return false;
    attr_names_.clear();
    if constexpr (kEmit) {
      attr_text_.clear();
      attr_offsets_.clear();
    }
    while (true) {
      std::size_t before = pos_;
      skipSpace();
      if (pos_ >= doc_.size()) return false;
      if (doc_[pos_] == '>') {
        ++pos_;
        empty = false;
        break;
      }
      if (doc_[pos_] == '/') {
        ++pos_;
        if (!expect('>')) return false;
        empty = true;
        break;
      }
      if (pos_ == before) return false;  // attributes are separated by white space
      std::string_view attr;
      if (!name(attr)) return false;
      for (std::string_view seen : attr_names_) {
        if (seen == attr) return false;
      }
      attr_names_.push_back(attr);
      skipSpace();
      if (!expect('=')) return false;
      skipSpace();
      if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) return false;
      char quote = doc_[pos_++];
      std::size_t close = doc_.find(quote, pos_);
      if (close == std::string_view::npos) return false;
      bool plain = true;
      if constexpr (kEmit) {
        attr_offsets_.push_back(attr_text_.size());
        attr_text_.append(attr.data(), attr.size());
        attr_text_ += '\0';
        attr_offsets_.push_back(attr_text_.size());
        if (!characters(close, true, &attr_text_, plain)) return false;
        attr_text_ += '\0';
      } else {
        if (!characters(close, true, nullptr, plain)) return false;
      }
      pos_ = close + 1;
    }
    if constexpr (kEmit) {
      attr_ptrs_.clear();
      for (std::size_t offset : attr_offsets_) attr_ptrs_.push_back(attr_text_.data() + offset);
      attr_ptrs_.push_back(nullptr);
      handler_->Start(localName(element), attr_ptrs_.data());
      if (empty && handler_->status) handler_->End(localName(element));
    }
    return true;
  }

  bool content() {
    if (pos_ >= doc_.size() || doc_[pos_] != '<') return false;
    std::vector<std::string_view> open;
    do {
      if (pos_ >= doc_.size()) return false;
      if (doc_[pos_] != '<') {
        if (!text()) return false;
      } else if (pos_ + 1 < doc_.size() && doc_[pos_ + 1] == '/') {
        pos_ += 2;
        std::string_view element;
        if (!name(element)) return false;
        skipSpace();
        if (!expect('>') || open.empty() || open.back() != element) return false;
        open.pop_back();
        if constexpr (kEmit) handler_->End(localName(element));
      } else {
        if (pos_ + 1 < doc_.size() && (doc_[pos_ + 1] == '!' || doc_[pos_ + 1] == '?')) {
          return false;  // comments, CDATA, processing instructions: expat's work
        }
        std::string_view element;
        bool empty = false;
        if (!startTag(element, empty)) return false;
        if (!empty) {
          if (open.size() == kMaxDepth) return false;
          open.push_back(element);
        }
      }
      if (stopped()) return true;
    } while (!open.empty());
    return true;
  }

  std::string_view doc_;
  XmlHandler* handler_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> attr_names_;
  // Emitting only: attribute names and values, NUL-terminated, and expat-style pointers.
  std::string scratch_;
  std::string attr_text_;
  std::vector<std::size_t> attr_offsets_;
  std::vector<const char*> attr_ptrs_;
};

}  // namespace

ScanResult ScanSimpleXml(std::string_view doc, XmlHandler& handler) {
  if (!Scanner<false>(doc, nullptr).Run()) return ScanResult::kUnsupported;
  Scanner<true>(doc, &handler).Run();
  return ScanResult::kDone;
}

}  // namespace corvane::format::xlsx
