// Format contracts: every input format is read by a Reader, every output format written by a
// Writer, both looked up by format name in a Registry. A reader hands records over as it reads
// them, with the lines it found above a table's header and below its data; a writer builds the
// encoder of each spec output in its format (encoder.h).
//
// Readers and writers hold only their settings, which nothing changes after configuration: one
// configured reader and one writer per format are shared by all workers and called concurrently.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record.h"
#include "model/spec.h"
#include "util/error.h"

namespace corvane::format {

using model::Record;

// Lines that stood above a table's header (Preamble) and below its last data row (Footer), top
// to bottom, without line endings.
struct CapturedMatter {
  std::vector<std::string> Preamble;
  std::vector<std::string> Footer;
};

// What Read returns besides the records it hands over.
struct ReadSummary {
  CapturedMatter matter;    // empty from readers that capture none
  std::size_t records = 0;  // how many records the input holds
  // How many of them went to the first part's handler: all, unless the input was read in two.
  std::size_t first_records = 0;
  // What the reader found worth telling about the input, in the order met.
  std::vector<std::string> warnings;
};

// Takes the records Read hands over.
class RecordHandler {
 public:
  virtual ~RecordHandler() = default;
  // The next record; false asks to be handed no more.
  virtual bool Take(Record&& rec) = 0;
  // The handler of a second part of the input, read at the same time on another thread by a
  // reader that can cut a large input in two (see Reader::MayCut); null, as here, keeps the
  // input in one part.
  virtual RecordHandler* SecondPart() { return nullptr; }
};

// A RecordHandler calling `take` with each record.
template <class F>
class HandlerOf final : public RecordHandler {
 public:
  explicit HandlerOf(F take) : take_(std::move(take)) {}
  bool Take(Record&& rec) override { return take_(std::move(rec)); }

 private:
  F take_;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // The format name under which the reader is registered.
  virtual std::string_view Format() const = 0;
  // A copy of this reader with the settings its kind takes from the spec's source schema
  // (HeaderRow, Template, Fields and SkipLines); readers without settings return a plain copy.
  virtual std::shared_ptr<const Reader> Configured(const model::Schema& source) const = 0;
  // Hands the records of `input` (the whole file), one per data row, to `each` in input order,
  // and returns what else the reader found. Once `each` declines it is handed no more records,
  // but the input is still read to the end, so that an error in the input itself is reported
  // (records may have been handed over first). Errors begin with the format name and a colon.
  //
  // A reader that can cut a large input in two (MayCut) reads both parts at once when `each`
  // offers a SecondPart: `each` takes the first part's records on the calling thread while the
  // second part's handler takes the rest's, in their order, on another thread (or after the
  // first part, on the calling thread, when no thread can be started); first_records in the
  // summary tells where the parts meet.
  virtual util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const = 0;
  // Whether Read may cut an input of `input_bytes` bytes in two parts.
  virtual bool MayCut(std::size_t /*input_bytes*/) const { return false; }

 protected:
  // For readers that build every record before handing any over: hands `records` to `each`
  // and sums them up with `matter`.
  static ReadSummary HandOver(std::vector<Record>& records, RecordHandler& each,
                              CapturedMatter matter = {});
};

class OutputEncoder;

// Writers are owned by shared_ptr (the registry's are): the encoders they build share them.
class Writer : public std::enable_shared_from_this<Writer> {
 public:
  virtual ~Writer() = default;
  virtual std::string_view Format() const = 0;
  // The encoder of spec output `out`, whose target format is this writer's. This form encodes
  // the preamble, Write's table and the footer; writers of formats that do more (sections,
  // matter placed inside the document, rows encoded as they are routed, settings of the
  // output's target) build encoders of their own. Fails when the target's settings cannot be
  // used (a picture that does not decode, say); the message begins with the format's word.
  virtual util::Result<std::unique_ptr<const OutputEncoder>> NewEncoder(
      const model::Output& out) const;
  // Appends the encoded records to `out`: one row per record, cells GetOr(column) for `columns`
  // in order; `headers` (nullptr: the column names) labels the header row. Fails without
  // appending anything when `columns` is empty or `headers` has another length.
  virtual util::Status Write(std::string& out, const std::vector<Record>& records,
                             const std::vector<std::string>& columns,
                             const std::vector<std::string>* headers) const = 0;
};

class Registry {
 public:
  // A name already present is a programming error (util::ProgrammingError) carrying "format:
  // reader %q already registered" (likewise for writers).
  // (The member functions Reader and Writer hide the class names inside this class, hence the
  // qualified format::Reader and format::Writer.)
  void RegisterReader(std::shared_ptr<const format::Reader> reader);
  void RegisterWriter(std::shared_ptr<const format::Writer> writer);
  // Exact lookups: "format: no reader for %q", "format: no writer for %q".
  util::Result<std::shared_ptr<const format::Reader>> Reader(std::string_view name) const;
  util::Result<std::shared_ptr<const format::Writer>> Writer(std::string_view name) const;
  // The registered names, in ascending byte order.
  std::vector<std::string> ReaderNames() const;
  std::vector<std::string> WriterNames() const;

 private:
  std::map<std::string, std::shared_ptr<const format::Reader>, std::less<>> readers_;
  std::map<std::string, std::shared_ptr<const format::Writer>, std::less<>> writers_;
};

inline Registry NewRegistry() { return Registry(); }

// Registered in this order: CSV reader, CSV writer, TSV reader, TSV writer, JSON writer, Excel
// writer, PDF writer, fixed-width reader, JSON reader, Excel reader, PDF reader; every reader
// with default settings.
Registry DefaultRegistry();

}  // namespace corvane::format
