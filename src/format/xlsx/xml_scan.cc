// The fast XML scanner: one class that scans a document whole or piece by piece. ScanSimpleXml
// runs it twice over a whole document, first to check (no handler), then to emit; both runs
// take the same decisions, so the emitting run never meets what the checking run refused.
// XmlStreamScanner runs it once, emitting, over the pieces as they come.
//
// What is accepted, exactly as XML 1.0 defines it: an optional UTF-8 byte-order mark, an
// optional declaration <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"]?>,
// white space, one root element, white space. Names are ASCII. Text and attribute values are
// UTF-8 XML characters; "\r\n" and "\r" read as "\n"; in attribute values tab, line feed and
// carriage return read as a blank; &lt; &gt; &amp; &quot; &apos; &#N; &#xN; are decoded.
// Tested by tests/format/xlsx/xml_scan_test.cc.
#include "format/xlsx/xml_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "util/text.h"

namespace corvane::format::xlsx {

namespace {

constexpr std::size_t kMaxDepth = 256;

// Byte classes, looked up rather than compared: the scanner asks for every byte of a name.
struct ByteClasses {
  bool name_start[256] = {};
  bool name_char[256] = {};
  constexpr ByteClasses() {
    for (int b = 0; b < 256; ++b) {
      name_start[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':';
      name_char[b] = name_start[b] || (b >= '0' && b <= '9') || b == '-' || b == '.';
    }
  }
};
constexpr ByteClasses kClasses;

bool nameStart(unsigned char c) { return kClasses.name_start[c]; }
bool nameChar(unsigned char c) { return kClasses.name_char[c]; }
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

// Names are short ("c", "row", "x:sheetData"): compared byte by byte, without a call to
// memcmp for each end tag and attribute.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::string_view localName(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Scans a document in pieces: each call takes the bytes not yet consumed (with more appended)
// and consumes every element and text among them that is whole. Until the last piece, only
// what starts before the last '<' is scanned: a start tag, end tag, text or declaration that
// the scanner takes holds no '<' (text runs up to one), so whatever starts before that '<'
// either ends by it or is refused whatever follows.
template <bool kEmit>
class Scanner {
 public:
  explicit Scanner(XmlHandler* handler) : handler_(handler) {}

  // Scans `doc`, the unconsumed bytes; `last` when they run to the document's end. false: the
  // document is not one this scanner takes (or, while emitting a checked document, never).
  // Scanning stops early when the handler fails.
  bool Scan(std::string_view doc, bool last) {
    doc_ = doc;
    pos_ = 0;
    if (last) {
      limit_ = doc_.size();
    } else {
      const void* lt = memrchr(doc_.data(), '<', doc_.size());
      limit_ = lt == nullptr
                   ? 0
                   : static_cast<std::size_t>(static_cast<const char*>(lt) - doc_.data());
    }
    if (stage_ == Stage::kProlog) {
      // The first '<' opens the declaration or the root; a declaration is whole once a later
      // '<' has come.
      std::size_t first = doc_.find('<');
      if (!last && (first == std::string_view::npos || first >= limit_)) return true;
      if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
      if (doc_.substr(pos_, 2) == "<?" && !declaration()) return false;
      skipSpace();
      if (pos_ >= doc_.size() || doc_[pos_] != '<') return false;
      stage_ = Stage::kContent;
    }
    if (stage_ == Stage::kContent && !content()) return false;
    if (stopped()) return true;
    if (stage_ == Stage::kEpilog) {
      skipSpace();
      if (pos_ != doc_.size()) return false;
    }
    return !last || stage_ == Stage::kEpilog;
  }

  // Bytes of the last Scan's `doc` consumed.
  std::size_t consumed() const { return pos_; }
  bool InProlog() const { return stage_ == Stage::kProlog; }

 private:
  enum class Stage { kProlog, kContent, kEpilog };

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

  // The characters from pos_ to `end`, already checked by characters() and found `plain` or
  // not: as they stand in the document when plain, else decoded into scratch_.
  std::string_view decoded(std::size_t end, bool attribute, bool plain) {
    if (plain) return doc_.substr(pos_, end - pos_);
    scratch_.clear();
    characters(end, attribute, &scratch_, plain);
    return scratch_;
  }

  // Room for `n` more bytes of attribute text, taken: offsets into it stay valid as it grows.
  char* attrSpace(std::size_t n) {
    if (attr_used_ + n > attr_capacity_) {
      std::size_t capacity = std::max(attr_capacity_ * 2, attr_used_ + n + 256);
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (attr_used_ > 0) std::memcpy(bigger.get(), attr_text_.get(), attr_used_);
      attr_text_ = std::move(bigger);
      attr_capacity_ = capacity;
    }
    char* out = attr_text_.get() + attr_used_;
    attr_used_ += n;
    return out;
  }

  bool text() {
    std::size_t end = doc_.find('<', pos_);
    if (end == std::string_view::npos) return false;
    bool plain = true;
    if (!characters(end, false, nullptr, plain)) return false;
    if constexpr (kEmit) handler_->Text(decoded(end, false, plain));
    pos_ = end;
    return true;
  }

  // A start tag at doc_[pos_] == '<'; `empty` tells whether it closed itself.
  bool startTag(std::string_view& element, bool& empty) {
    ++pos_;
    if (!name(element)) return false;
    attr_names_.clear();
    if constexpr (kEmit) {
      attr_used_ = 0;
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
        if (sameName(seen, attr)) return false;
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
      if (!characters(close, true, nullptr, plain)) return false;
      if constexpr (kEmit) {
        std::string_view value = decoded(close, true, plain);
        const std::size_t at = attr_used_;
        char* out = attrSpace(attr.size() + value.size() + 2);
        std::memcpy(out, attr.data(), attr.size());
        out[attr.size()] = '\0';
        std::memcpy(out + attr.size() + 1, value.data(), value.size());
        out[attr.size() + 1 + value.size()] = '\0';
        attr_offsets_.push_back(at);
        attr_offsets_.push_back(at + attr.size() + 1);
      }
      pos_ = close + 1;
    }
    if constexpr (kEmit) {
      attr_ptrs_.clear();
      for (std::size_t offset : attr_offsets_) attr_ptrs_.push_back(attr_text_.get() + offset);
      attr_ptrs_.push_back(nullptr);
      handler_->Start(localName(element), attr_ptrs_.data());
      if (empty && handler_->status) handler_->End(localName(element));
    }
    return true;
  }

  // Elements and text from the root's start tag to its end tag, as far as limit_.
  bool content() {
    while (pos_ < limit_) {
      if (doc_[pos_] != '<') {
        if (depth_ == 0 || !text()) return false;
      } else if (pos_ + 1 < doc_.size() && doc_[pos_ + 1] == '/') {
        pos_ += 2;
        std::string_view element;
        if (!name(element)) return false;
        skipSpace();
        if (!expect('>') || depth_ == 0 || !sameName(open_[depth_ - 1], element)) return false;
        --depth_;
        if constexpr (kEmit) handler_->End(localName(element));
        if (depth_ == 0) stage_ = Stage::kEpilog;
      } else {
        if (pos_ + 1 < doc_.size() && (doc_[pos_ + 1] == '!' || doc_[pos_ + 1] == '?')) {
          return false;  // comments, CDATA, processing instructions: expat's work
        }
        std::string_view element;
        bool empty = false;
        if (!startTag(element, empty)) return false;
        if (!empty) {
          if (depth_ == kMaxDepth) return false;
          if (open_.size() == depth_) open_.emplace_back();
          open_[depth_++].assign(element);
        } else if (depth_ == 0) {
          stage_ = Stage::kEpilog;
        }
      }
      if (stopped() || stage_ == Stage::kEpilog) return true;
    }
    return true;
  }

  XmlHandler* handler_;
  std::string_view doc_;
  std::size_t pos_ = 0;
  std::size_t limit_ = 0;
  Stage stage_ = Stage::kProlog;
  // The open elements' names (the first depth_ entries; kept to reuse their storage).
  std::vector<std::string> open_;
  std::size_t depth_ = 0;
  std::vector<std::string_view> attr_names_;
  // Emitting only: attribute names and values, NUL-terminated, and expat-style pointers.
  std::string scratch_;
  std::unique_ptr<char[]> attr_text_;
  std::size_t attr_capacity_ = 0, attr_used_ = 0;
  std::vector<std::size_t> attr_offsets_;
  std::vector<const char*> attr_ptrs_;
};

}  // namespace

ScanResult ScanSimpleXml(std::string_view doc, XmlHandler& handler) {
  if (!Scanner<false>(nullptr).Scan(doc, true)) return ScanResult::kUnsupported;
  Scanner<true>(&handler).Scan(doc, true);
  return ScanResult::kDone;
}

struct XmlStreamScanner::Impl {
  explicit Impl(XmlHandler& handler) : scanner(&handler) {}
  Scanner<true> scanner;
  std::string pending;  // bytes not yet consumed
};

XmlStreamScanner::XmlStreamScanner(XmlHandler& handler)
    : impl_(std::make_unique<Impl>(handler)), handler_(handler) {}

XmlStreamScanner::~XmlStreamScanner() = default;

bool XmlStreamScanner::Feed(std::string_view piece) {
  if (refused_) return false;
  if (!handler_.status) return true;  // the handler has failed: nothing more to tell it
  std::string& pending = impl_->pending;
  // Without a '<' the piece cannot complete anything (the prolog and the root's content wait
  // for one): it only joins what is pending.
  if (std::memchr(piece.data(), '<', piece.size()) == nullptr && !piece.empty()) {
    pending.append(piece);
    return true;
  }
  std::string_view doc = piece;
  if (!pending.empty()) {
    pending.append(piece);
    doc = pending;
  }
  if (!impl_->scanner.Scan(doc, false)) {
    refused_ = true;
    return false;
  }
  std::size_t used = impl_->scanner.consumed();
  if (pending.empty()) {
    pending.assign(doc.substr(used));
  } else {
    pending.erase(0, used);
  }
  return true;
}

bool XmlStreamScanner::Finish() {
  if (refused_) return false;
  if (!handler_.status) return true;
  refused_ = !impl_->scanner.Scan(impl_->pending, true);
  return !refused_;
}

}  // namespace corvane::format::xlsx
