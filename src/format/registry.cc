// The format registry and the default set of readers and writers the run command uses.
//
// Tested by tests/format/registry_test.cc.
#include "format/delimited.h"
#include "format/fixed_width.h"
#include "format/format.h"
#include "format/json_format.h"
#include "format/pdf/pdf_reader.h"
#include "format/pdf/pdf_writer.h"
#include "format/xlsx/excel.h"
#include "util/programming_error.h"
#include "util/quote.h"

namespace corvane::format {

namespace {

// Registering a name twice is a fault of the registration code, never of input.
[[noreturn]] void refuseDuplicate(std::string_view kind, std::string_view name) {
  // Duplicates go to ProgrammingError rather than into a Result, unlike the failed lookups in
  // Reader and Writer, which are ordinary errors that a caller can report.
  util::ProgrammingError(fmt::format("format: {} {} already registered", kind, util::Quote(name)));
}

}  // namespace

void Registry::RegisterReader(std::shared_ptr<const format::Reader> reader) {
  // The name is copied into its own string first because the map keeps it as the key, while the
  // reader itself is moved away two lines below.
  std::string name(reader->Format());
  // The check has to come before emplace, which on a standard map leaves the existing entry in
  // place and would drop the second reader without a word.
  if (readers_.count(name) != 0) refuseDuplicate("reader", name);
  readers_.emplace(std::move(name), std::move(reader));
}

// Writers live in a map of their own, so one name may stand for both a reader and a writer; only a
// repeat within the same kind is refused.
void Registry::RegisterWriter(std::shared_ptr<const format::Writer> writer) {
  std::string name(writer->Format());
  if (writers_.count(name) != 0) refuseDuplicate("writer", name);
  writers_.emplace(std::move(name), std::move(writer));
}

// The result shares ownership of the reader, so it stays usable whatever later happens to the
// registry. An unknown name fails with the quoted name in the message.
util::Result<std::shared_ptr<const Reader>> Registry::Reader(std::string_view name) const {
  auto it = readers_.find(name);
  if (it == readers_.end()) return util::Failf("format: no reader for {}", util::Quote(name));
  return it->second;
}

util::Result<std::shared_ptr<const Writer>> Registry::Writer(std::string_view name) const {
  auto it = writers_.find(name);
  if (it == writers_.end()) return util::Failf("format: no writer for {}", util::Quote(name));
  return it->second;
}

std::vector<std::string> Registry::ReaderNames() const {
  std::vector<std::string> names;
  for (const auto& entry : readers_) names.push_back(entry.first);
  return names;
}

std::vector<std::string> Registry::WriterNames() const {
  std::vector<std::string> names;
  for (const auto& entry : writers_) names.push_back(entry.first);
  return names;
}

// Each call builds a new registry with new reader and writer objects. Fixed-width input has a
// reader here but no writer. A class added to this list needs a Format() name not yet used within
// its kind, or building the registry ends in refuseDuplicate.
Registry DefaultRegistry() {
  Registry r;
  r.RegisterReader(std::make_shared<CSVReader>());
  r.RegisterWriter(std::make_shared<CSVWriter>());
  r.RegisterReader(std::make_shared<TSVReader>());
  r.RegisterWriter(std::make_shared<TSVWriter>());
  r.RegisterWriter(std::make_shared<JSONWriter>());
  r.RegisterWriter(std::make_shared<ExcelWriter>());
  r.RegisterWriter(std::make_shared<PDFWriter>());
  r.RegisterReader(std::make_shared<FixedWidthReader>());
  r.RegisterReader(std::make_shared<JSONReader>());
  r.RegisterReader(std::make_shared<ExcelReader>());
  r.RegisterReader(std::make_shared<PDFReader>());
  return r;
}

}  // namespace corvane::format
