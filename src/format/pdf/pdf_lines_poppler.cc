// extractLines on Poppler: opens the document from memory, renders every page into an output
// device that draws nothing and only records each glyph (its Unicode text, its origin and its own
// advance mapped into the page's default user space, y up), then groups each page's glyphs into
// lines.
//
// Poppler keeps process-wide state: the GlobalParams object, created once here before the first
// document is opened, and one error callback, which we point at a per-thread sink so that
// messages about a document go to the thread reading it and never to the process's streams.
// Everything else lives in the per-call PDFDoc, so several threads read documents at once.
//
// Tested by tests/format/pdf/pdf_lines_test.cc and tests/format/pdf/pdf_reader_test.cc.
#include <Error.h>
#include <ErrorCodes.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "format/pdf/pdf_content_limit.h"
#include "format/pdf/pdf_lines.h"
#include "util/text.h"

namespace corvane::format::pdf {

namespace {

// A page of a real report holds a few thousand glyphs; a content stream that expands into
// millions is hostile, and reading it would only exhaust memory.
constexpr std::size_t kMaxGlyphs = 4'000'000;

// Content interpreted per page and per document, decoded. A page of a real report draws well
// under a megabyte and a long document some tens; a page whose contents name one large stream
// thousands of times would otherwise be interpreted for hours.
constexpr std::uint64_t kMaxPageContentBytes = std::uint64_t{32} << 20;
constexpr std::uint64_t kMaxDocumentContentBytes = std::uint64_t{512} << 20;

// What the library said while the current thread read its document; the last message explains
// a document that cannot be opened.
struct LibraryMessages {
  std::string last;
};
thread_local LibraryMessages* tl_messages = nullptr;

void onLibraryError(ErrorCategory /*category*/, Goffset /*pos*/, const char* msg) {
  if (tl_messages != nullptr && msg != nullptr) tl_messages->last = msg;
}

// Sets the thread's message sink for one document and clears it on every way out.
class MessageScope {
 public:
  explicit MessageScope(LibraryMessages* sink) : previous_(tl_messages) { tl_messages = sink; }
  ~MessageScope() { tl_messages = previous_; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  LibraryMessages* previous_;
};

struct Affine {
  double m[6] = {1, 0, 0, 1, 0, 0};
  void apply(double x, double y, double* ox, double* oy) const {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
  }
  void applyLinear(double x, double y, double* ox, double* oy) const {
    *ox = m[0] * x + m[2] * y;
    *oy = m[1] * x + m[3] * y;
  }
};

// The inverse of `c`, or the identity when `c` is singular.
Affine invert(const double* c) {
  Affine inv;
  const double det = c[0] * c[3] - c[1] * c[2];
  if (det == 0 || !std::isfinite(det)) return inv;
  inv.m[0] = c[3] / det;
  inv.m[1] = -c[1] / det;
  inv.m[2] = -c[2] / det;
  inv.m[3] = c[0] / det;
  inv.m[4] = (c[2] * c[5] - c[3] * c[4]) / det;
  inv.m[5] = (c[1] * c[4] - c[0] * c[5]) / det;
  return inv;
}

class GlyphCollector : public OutputDev {
 public:
  bool upsideDown() override { return false; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return false; }
  bool needNonText() override { return false; }

  void startPage(int /*page_num*/, GfxState* state, XRef* /*xref*/) override {
    to_default_ = invert(state->getCTM());
    page_.clear();
  }

  // (x, y) is the glyph origin and (dx, dy) its advance, both in the user space current when the
  // glyph was shown; the advance includes character spacing and, for a single-byte code 32, word
  // spacing, which are not part of the glyph's own width.
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double /*originX*/,
                double /*originY*/, CharCode code, int nBytes, const Unicode* u,
                int uLen) override {
    if (u == nullptr || uLen <= 0) return;
    if (total_ >= kMaxGlyphs) {
      over_limit_ = true;
      return;
    }
    tglyph g;
    for (int i = 0; i < uLen; ++i) util::AppendRune(g.Text, static_cast<char32_t>(u[i]));

    double spacing = state->getCharSpace();
    if (nBytes == 1 && code == 32) spacing += state->getWordSpace();
    const bool vertical = state->getFont() && state->getFont()->getWMode() != 0;
    double sx = 0, sy = 0;
    if (vertical) {
      state->textTransformDelta(0, spacing, &sx, &sy);
    } else {
      state->textTransformDelta(spacing * state->getHorizScaling(), 0, &sx, &sy);
    }

    double dev_x, dev_y;
    state->transform(x, y, &dev_x, &dev_y);
    to_default_.apply(dev_x, dev_y, &g.X, &g.Y);

    double adv_dev_x, adv_dev_y, adv_x, adv_y;
    state->transformDelta(dx - sx, dy - sy, &adv_dev_x, &adv_dev_y);
    to_default_.applyLinear(adv_dev_x, adv_dev_y, &adv_x, &adv_y);
    g.Adv = std::isfinite(adv_x) ? adv_x : 0;

    page_.push_back(std::move(g));
    ++total_;
  }

  std::vector<tglyph> takePage() {
    std::vector<tglyph> page;
    page.swap(page_);
    return page;
  }
  bool overLimit() const { return over_limit_; }

 private:
  Affine to_default_;
  std::vector<tglyph> page_;
  std::size_t total_ = 0;
  bool over_limit_ = false;
};

bool abortWhenOverLimit(void* collector) {
  return static_cast<GlyphCollector*>(collector)->overLimit();
}

std::string describeOpenFailure(int code) {
  switch (code) {
    case errOpenFile:
      return "cannot open the document";
    case errBadCatalog:
      return "cannot read the page catalog";
    case errDamaged:
      return "the document is damaged";
    case errEncrypted:
      return "the document is encrypted";
    default:
      return "error code " + std::to_string(code);
  }
}

util::Error unreadable(std::string reason) {
  return util::Error(std::move(reason)).Wrap("pdf: not a readable PDF: ");
}

}  // namespace

void initExtractor() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(onLibraryError);
  });
}

util::Result<std::vector<line>> extractLines(std::string_view pdf) {
  initExtractor();
  LibraryMessages messages;
  MessageScope scope(&messages);

  // The stream only borrows the bytes; `pdf` outlives the document.
  auto* stream = new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull));
  PDFDoc doc(stream);  // takes ownership of the stream
  if (!doc.isOk()) {
    std::string reason = describeOpenFailure(doc.getErrorCode());
    if (!messages.last.empty()) reason += " (" + messages.last + ")";
    return util::Fail(unreadable(std::move(reason)));
  }
  const int pages = doc.getNumPages();
  if (pages <= 0) return util::Fail(unreadable("the document has no pages"));

  GlyphCollector collector;
  std::vector<line> lines;
  ContentLimit content(kMaxPageContentBytes, kMaxDocumentContentBytes);
  for (int p = 1; p <= pages; ++p) {
    if (Page* page = doc.getPage(p); page != nullptr) {  // a page it cannot get, it draws not
      if (auto st = content.Charge(p, page); !st) return util::Fail(st.error());
    }
    doc.displayPage(&collector, p, 72, 72, 0, /*useMediaBox=*/true, /*crop=*/false,
                    /*printing=*/false, abortWhenOverLimit, &collector);
    if (collector.overLimit()) {
      return util::Fail(unreadable(fmt::format("more than {} glyphs", kMaxGlyphs)));
    }
    std::vector<line> page = reconstructLines(collector.takePage(), kLineTolerance);
    lines.insert(lines.end(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
  }
  return lines;
}

}  // namespace corvane::format::pdf
