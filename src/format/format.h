// Format contracts: every input format is read by a Reader, every output format written by a
// Writer, both looked up by format name in a Registry. Readers that can also hand back the lines
// above a table's header and below its data are MatterCapturingReaders.
//
// Readers and writers hold only their settings, which nothing changes after configuration: one
// configured reader and one writer per format are shared by all workers and called concurrently.
#pragma once

#include <functional>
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

// What ReadEach returns besides the records it hands over.
struct ReadEachResult {
  CapturedMatter matter;  // empty from readers that capture none
  std::size_t records = 0;  // how many records the input holds
  // How many of them are in the part read for the first handler; the rest went to the second.
  std::size_t first_records = 0;
};

// Takes the records ReadEach hands over; returns false to be handed no more.
using RecordHandler = std::function<bool(Record&&)>;

class Reader {
 public:
  virtual ~Reader() = default;
  // The format name under which the reader is registered.
  virtual std::string_view Format() const = 0;
  // One record per data row of `input` (the whole file), in input order. Errors begin with the
  // format name and a colon; on error no records are returned.
  virtual util::Result<std::vector<Record>> Read(std::string_view input) const = 0;
  // A copy of this reader with the settings its kind takes from the spec's source schema
  // (HeaderRow, Template, Fields and SkipLines); readers without settings return a plain copy.
  virtual std::shared_ptr<const Reader> Configured(const model::Schema& source) const = 0;
  // Hands the records of `input` to `each` in input order and returns what else the reader
  // found. Once `each` returns false it is handed no more records, but the input is still read
  // to the end, so that an error in the input itself is reported just as Read reports it (it
  // may then have handed over records first). This form reads the whole input first; readers
  // that can hand records over as they read them do.
  //
  // Given a `second` handler, a reader that can cut a large input in two reads both parts at
  // once: `each` takes the first part's records on the calling thread while `second` takes the
  // rest's, in their order, on another thread (or after the first part, on the calling thread,
  // when no thread can be started). first_records in the result tells where the parts meet.
  // Other readers hand every record to `each`.
  virtual util::Result<ReadEachResult> ReadEach(std::string_view input, const RecordHandler& each,
                                                const RecordHandler* second = nullptr) const;
};

struct ReadResult {
  std::vector<Record> records;
  CapturedMatter matter;
};

class MatterCapturingReader : public Reader {
 public:
  // The records of Read plus the captured lines.
  virtual util::Result<ReadResult> ReadWithMatter(std::string_view input) const = 0;
  // ReadEach with the captured lines.
  util::Result<ReadEachResult> ReadEach(std::string_view input, const RecordHandler& each,
                                        const RecordHandler* second = nullptr) const override;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual std::string_view Format() const = 0;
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
