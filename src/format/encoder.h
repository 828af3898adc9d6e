// Output encoders: how one spec output becomes the bytes of its file. The writer of the output's
// target format builds one encoder per output once per run (Writer::NewEncoder); the workers
// share it. An encoder covers the whole file: the preamble, the table or its sections, the
// footer, the rows encoded one at a time as they are routed where the format can, and the
// file's extension. It keeps the whole spec output, so a setting of the output reaches the
// code that writes it through the encoder.
//
// Tested by tests/format/encoder_test.cc and, end to end, tests/runner/pipeline_test.cc.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "model/row_sink.h"
#include "model/spec.h"
#include "util/error.h"

namespace corvane::format {

// One output file's bytes in the order they are saved: head, each body piece, tail. Parts
// encoded apart (on two threads) stay pieces of their own and are never copied together.
struct Encoded {
  std::string head;
  std::vector<std::string> body;
  std::string tail;
  std::int64_t rows = 0;  // the rows of the table
};

// The rows of one part of an input, encoded as they are routed (Add) until Take hands the text
// over.
class RowStream : public model::RowSink {
 public:
  // How many rows were added.
  virtual std::int64_t Rows() const = 0;
  // The encoded rows; the stream takes no more afterwards.
  virtual std::string Take() = 0;
};

class OutputEncoder {
 public:
  explicit OutputEncoder(const model::Output& out);
  virtual ~OutputEncoder() = default;
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;

  // The spec output the encoder was built for, every setting included.
  const model::Output& SpecOutput() const { return out_; }
  // The extension of the output's file.
  std::string_view Extension() const;

  // Whether the rows can be encoded as they are routed, when they keep their routed order: then
  // each part of an input has a stream of its own (NewStream), and Encode is given the streams.
  virtual bool Streams() const { return false; }
  // A stream for one part of an input whose rows will take about `expected` bytes; only called
  // when Streams().
  virtual std::unique_ptr<RowStream> NewStream(std::size_t expected) const;

  // Encodes the output's file into `into` (empty on entry): `records` are the output's rows in
  // their final order, or, for an output streamed as it was routed, `streams` hold its rows,
  // one stream per part of the input in input order (and `records` is empty). `captured` holds
  // the lines the source's reader kept around its table and `now` is the time the file is
  // encoded at, in the zone its texts show. Errors begin with the format's own word.
  virtual util::Status Encode(Encoded& into, const std::vector<Record>& records,
                              std::span<RowStream* const> streams, const CapturedMatter& captured,
                              const std::tm& now) const = 0;

 protected:
  const std::vector<std::string>& Columns() const { return columns_; }
  const std::vector<std::string>& Headers() const { return headers_; }

 private:
  model::Output out_;
  std::vector<std::string> columns_;  // target column names, in spec order
  std::vector<std::string> headers_;  // per column: its header when not empty, else its name
};

}  // namespace corvane::format
