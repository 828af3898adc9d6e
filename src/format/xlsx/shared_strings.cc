// Shared-string table reading. Tested by tests/format/xlsx/workbook_test.cc.
#include "format/xlsx/shared_strings.h"

#include <algorithm>
#include <optional>

#include "format/xlsx/cell_text.h"
#include "format/xlsx/xml.h"

namespace corvane::format::xlsx {

namespace {

// Reads the shared-string part into one table while it is parsed. SstHandler gathers the text of
// an entry's t elements in current_, skipping those inside rPh, and adds it to the table when the
// si element ends. ReadSharedStrings creates the handler, reserves its memory and moves the
// finished table out.
class SstHandler : public XmlHandler {
 public:
  explicit SstHandler(const Limits& limits) : limits_(limits) {}

  void Start(std::string_view name, XmlAttributes) override {
    if (name == "si") {
      in_si_ = true;
      current_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && in_si_ && phonetic_ == 0) {
      in_t_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "t") {
      in_t_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si" && in_si_) {
      in_si_ = false;
      UnescapeCellText(current_);
      // An entry without text is added too, since cells refer to strings by position.
      table.Add(current_);
    }
  }
  void Text(std::string_view text) override {
    if (!in_t_) return;
    // Counts finished entries, the current one and the new piece before appending, so the stored
    // text never passes the limit.
    if (table.bytes() + current_.size() + text.size() > limits_.max_text_bytes) {
      status = util::Failf("shared strings exceed the limit of {} bytes", limits_.max_text_bytes);
      return;
    }
    current_ += text;
  }

  SharedStrings table;

 private:
  const Limits& limits_;
  std::string current_;
  bool in_si_ = false;
  bool in_t_ = false;
  int phonetic_ = 0;
};

}  // namespace

util::Result<SharedStrings> ReadSharedStrings(const Package& package, std::string_view name,
                                              const Limits& limits) {
  // The text of the table is no longer than its part, and each string takes at least
  // "<si><t/></si>" of it.
  const std::uint64_t size = package.SizeHint(name);
  const auto bytes = static_cast<std::size_t>(std::min(size, limits.max_text_bytes));
  // The shortest entry is 13 characters long, so a part of 1300 bytes reserves room for 100
  // strings.
  const auto count = static_cast<std::size_t>(size / 13);
  std::optional<SstHandler> handler;
  util::Status st = StreamXmlPart(package, name, [&]() -> XmlHandler& {
    handler.emplace(limits);
    handler->table.Reserve(bytes, count);
    return *handler;
  });
  if (!st) return tl::unexpected(st.error());
  return std::move(handler->table);
}

}  // namespace corvane::format::xlsx
