/*
 * Checks that an output encoder gives the same bytes for rows handed over as records and for rows
 * streamed in parts, and that the kind of output decides whether it streams and which extension it
 * reports. Each test parses JSON outputs into model objects and builds encoders for them through
 * the default registry. Encoded text is compared only after head, body and tail are joined, so the
 * tests do not depend on how the body is split into pieces.
 */
#include "format/encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/delimited.h"
#include "model/spec.h"
#include "testing/expect.h"

namespace corvane::format {
namespace {

// The outputs of a spec whose source is CSV, one per element of `outputs` (JSON objects).
std::vector<model::Output> outputs(const std::string& outputs) {
  auto spec = model::ParseSpec(R"({"id":"t","version":"1","source":{"format":"csv"},"outputs":[)" +
                               outputs + "]}");
  // ASSERT_* needs a function returning void, so these helpers use EXPECT_*, which carries on
  // after a failure. A spec that does not parse therefore comes back as an empty list, and the
  // tests check its size before indexing it.
  EXPECT_TRUE(spec.has_value()) << spec.error().message();
  return spec ? spec->outputs : std::vector<model::Output>();
}

std::string joined(const Encoded& e) {
  std::string all = e.head;
  for (const std::string& piece : e.body) all += piece;
  return all + e.tail;
}

std::unique_ptr<const OutputEncoder> encoderFor(const model::Output& out) {
  auto writer = DefaultRegistry().Writer(out.target.format);
  EXPECT_TRUE(writer.has_value());
  auto encoder = (*writer)->NewEncoder(out);
  EXPECT_TRUE(encoder.has_value()) << encoder.error().message();
  return encoder ? std::move(*encoder) : nullptr;
}

// A plain CSV output gives the same bytes whether its rows come as records or were streamed in
// two parts as they were routed, matter and row count included.
TEST(OutputEncoderTest, StreamedRowsEncodeAsTheirRecordsDo) {
  const auto outs = outputs(R"({"name":"o","preamble":[{"type":"lines","lines":["Lab"]}],
      "footer":{"mode":"marker","marker":{"text":"rows: {count}","count":true}},
      "target":{"format":"csv","columns":[{"name":"a","header":"A"},{"name":"b"}]}})");
  ASSERT_EQ(outs.size(), 1u);
  auto encoder = encoderFor(outs[0]);
  ASSERT_TRUE(encoder->Streams());

  const std::vector<std::vector<std::string_view>> rows = {{"1", "x,y"}, {"2", ""}, {"3", "z"}};
  std::vector<Record> records;
  for (const auto& row : rows) {
    Record rec = model::NewRecord();
    rec.Set("a", std::string(row[0]));
    rec.Set("b", std::string(row[1]));
    records.push_back(std::move(rec));
  }
  const std::tm now{};
  Encoded listed;
  ASSERT_OK(encoder->Encode(listed, records, {}, {}, now));

  auto first = encoder->NewStream(64), second = encoder->NewStream(64);
  first->Add(rows[0]);
  second->Add(rows[1]);
  second->Add(rows[2]);
  // Listed in row order: the first part holds row 1, the second rows 2 and 3. The array only
  // borrows the streams, so their owners must outlive the Encode call.
  RowStream* const parts[] = {first.get(), second.get()};
  Encoded streamed;
  ASSERT_OK(encoder->Encode(streamed, {}, parts, {}, now));

  // Column b has no header of its own and goes by its name; {count} becomes 3 because the header
  // line is not counted.
  EXPECT_EQ(joined(listed), "Lab\n\nA,b\n1,\"x,y\"\n2,\n3,z\n\nrows: 3\n");
  EXPECT_EQ(joined(streamed), joined(listed));
  EXPECT_EQ(streamed.rows, 3);
  EXPECT_EQ(listed.rows, 3);
}

TEST(OutputEncoderTest, OnlyPlainDelimitedOutputsStreamAndExcelFilesEndInXlsx) {
  const auto outs = outputs(R"(
      {"name":"plain","target":{"format":"tsv","columns":[{"name":"a"}]}},
      {"name":"sections","section":{"by":"a"},"target":{"format":"csv","columns":[{"name":"a"}]}},
      {"name":"json","target":{"format":"json","columns":[{"name":"a"}]}},
      {"name":"report","target":{"format":"pdf","columns":[{"name":"a"}]}},
      {"name":"book","target":{"format":"excel","columns":[{"name":"a"}]}})");
  ASSERT_EQ(outs.size(), 5u);
  // Matched to outs by position. The second output is CSV too, but its section keeps it from
  // streaming.
  const struct {
    bool streams;
    const char* extension;
  } want[] = {{true, "tsv"}, {false, "csv"}, {false, "json"}, {false, "pdf"}, {false, "xlsx"}};
  for (std::size_t i = 0; i < outs.size(); ++i) {
    auto encoder = encoderFor(outs[i]);
    EXPECT_EQ(encoder->Streams(), want[i].streams) << outs[i].name;
    EXPECT_EQ(encoder->Extension(), want[i].extension) << outs[i].name;
    EXPECT_EQ(encoder->SpecOutput().name, outs[i].name);
  }
}

}  // namespace
}  // namespace corvane::format
