// The parts every output encoder shares, and the encoder of formats whose writer encodes a whole
// table at once: the preamble, the writer's table, the footer.
//
// Tested by tests/format/encoder_test.cc.
#include "format/encoder.h"

#include "abilities/abilities.h"
#include "format/matter.h"

namespace corvane::format {

namespace {

class TableEncoder final : public OutputEncoder {
 public:
  TableEncoder(const model::Output& out, std::shared_ptr<const Writer> writer)
      : OutputEncoder(out), writer_(std::move(writer)) {}

  util::Status Encode(Encoded& into, const std::vector<Record>& records,
                      std::span<RowStream* const>, const CapturedMatter& captured,
                      const std::tm& now) const override {
    const model::Output& out = SpecOutput();
    into.rows = static_cast<std::int64_t>(records.size());
    into.head = RenderPreamble(out.preamble, captured, now);
    if (auto st = writer_->Write(into.head, records, Columns(), &Headers()); !st) return st;
    into.tail = RenderFooter(out.footer ? &*out.footer : nullptr, captured, into.rows, now);
    return util::Ok();
  }

 private:
  std::shared_ptr<const Writer> writer_;
};

}  // namespace

OutputEncoder::OutputEncoder(const model::Output& out)
    : out_(out), columns_(out.target.ColumnNames()), headers_(out.target.HeaderLabels()) {}

std::string_view OutputEncoder::Extension() const {
  return abilities::Extension(out_.target.format);
}

std::unique_ptr<RowStream> OutputEncoder::NewStream(std::size_t) const { return nullptr; }

util::Result<std::unique_ptr<const OutputEncoder>> Writer::NewEncoder(
    const model::Output& out) const {
  return std::make_unique<const TableEncoder>(out, shared_from_this());
}

}  // namespace corvane::format
