// The encoder of CSV and TSV outputs: the preamble, the header line and one line per row (or the
// sections of a sectioned output), the footer. The rows of an output without sections can be
// encoded as they are routed, one stream per part of the input, so that their records are never
// built; a long list of rows is encoded in two halves at once.
//
// Tested by tests/format/encoder_test.cc and tests/runner/pipeline_test.cc.
#include "abilities/abilities.h"
#include "format/delimited.h"
#include "format/encoder.h"
#include "format/matter.h"
#include "format/sectioned.h"
#include "util/parallel.h"

namespace corvane::format {

namespace {

// Lists from this many records on are encoded in two halves at once.
constexpr std::size_t kEncodeInTwo = std::size_t{1} << 16;

// The lines of one part's rows, encoded as the engine routes them. The parts' streams are
// written on their own threads with every row: each keeps to cache lines of its own.
class alignas(64) DelimitedStream final : public RowStream {
 public:
  DelimitedStream(char delimiter, std::size_t expected) : encoder_(body_, delimiter, expected) {}

  void Add(std::span<const std::string_view> values) override {
    encoder_.Add(values);
    ++rows_;
  }
  std::int64_t Rows() const override { return rows_; }
  std::string Take() override {
    encoder_.Finish();
    return std::move(body_);
  }

 private:
  std::string body_;
  RowEncoder encoder_;
  std::int64_t rows_ = 0;
};

// Appends the lines of `recs` to into.head. A long list is encoded in two halves at once, the
// second into a body piece of its own.
void encodeLines(const std::vector<Record>& recs, const std::vector<std::string>& columns,
                 char delimiter, Encoded& into) {
  const std::span<const Record> all(recs);
  const std::size_t half = all.size() >= kEncodeInTwo ? all.size() / 2 : all.size();
  auto encodeFirst = [&] { appendRecordLines(into.head, all.first(half), columns, delimiter); };
  if (half == all.size()) {
    encodeFirst();
    return;
  }
  std::string rest;
  util::RunBoth(encodeFirst,
                [&] { appendRecordLines(rest, all.subspan(half), columns, delimiter); });
  into.body.push_back(std::move(rest));
}

class DelimitedEncoder final : public OutputEncoder {
 public:
  DelimitedEncoder(const model::Output& out, std::string_view format, char delimiter)
      : OutputEncoder(out),
        format_(format),
        delimiter_(delimiter),
        streams_(abilities::StreamsRows(format) && !out.section) {}

  bool Streams() const override { return streams_; }

  std::unique_ptr<RowStream> NewStream(std::size_t expected) const override {
    return std::make_unique<DelimitedStream>(delimiter_, expected);
  }

  util::Status Encode(Encoded& into, const std::vector<Record>& records,
                      std::span<RowStream* const> streams, const CapturedMatter& captured,
                      const std::tm& now) const override {
    const model::Output& out = SpecOutput();
    into.rows = static_cast<std::int64_t>(records.size());
    into.head = RenderPreamble(out.preamble, captured, now);
    if (out.section) {
      if (auto st =
              WriteSectioned(into.head, records, Columns(), &Headers(), &*out.section, delimiter_);
          !st) {
        return st;
      }
    } else {
      if (auto st = writeDelimitedHeader(into.head, Columns(), &Headers(), delimiter_, format_);
          !st) {
        return st;
      }
      if (!streams.empty()) {
        into.rows = 0;
        for (RowStream* s : streams) {
          into.rows += s->Rows();
          into.body.push_back(s->Take());
        }
      } else {
        encodeLines(records, Columns(), delimiter_, into);
      }
    }
    into.tail = RenderFooter(out.footer ? &*out.footer : nullptr, captured, into.rows, now);
    return util::Ok();
  }

 private:
  std::string format_;
  char delimiter_;
  bool streams_;
};

}  // namespace

util::Result<std::unique_ptr<const OutputEncoder>> DelimitedWriter::NewEncoder(
    const model::Output& out) const {
  return std::make_unique<const DelimitedEncoder>(out, name_, delimiter_);
}

}  // namespace corvane::format
