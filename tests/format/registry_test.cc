/*
 * Pins down the contract of the format registry: lookups by exact name give shared readers and
 * writers or an error naming the format, and a second registration under a taken name is a
 * programming error. Readers are looked up first and then specialised through Configured, which
 * leaves the registered one as it was. Writers are checked for refusing bad column lists before
 * they produce output.
 */
#include <gtest/gtest.h>

#include "abilities/abilities.h"
#include "format/delimited.h"
#include "format/fixed_width.h"
#include "format/format.h"
#include "format/json_format.h"
#include "testing/expect.h"

namespace corvane::format {
namespace {

TEST(RegistryTest, DefaultRegistryHasTheBuiltInReadersAndWriters) {
  Registry r = DefaultRegistry();
  for (std::string name : {"csv", "tsv", "fixedwidth", "json"}) {
    auto reader = r.Reader(name);
    ASSERT_OK(reader);
    EXPECT_EQ((*reader)->Format(), name);
  }
  for (std::string name : {"csv", "tsv", "json"}) {
    auto writer = r.Writer(name);
    ASSERT_OK(writer);
    EXPECT_EQ((*writer)->Format(), name);
  }
  EXPECT_ERROR(r.Writer("fixedwidth"), "format: no writer for \"fixedwidth\"");
}

TEST(RegistryTest, LookupsAreExact) {
  Registry r = DefaultRegistry();
  EXPECT_ERROR(r.Reader("CSV"), "format: no reader for \"CSV\"");
  EXPECT_ERROR(r.Writer("csv "), "format: no writer for \"csv \"");
  EXPECT_ERROR(NewRegistry().Reader("csv"), "format: no reader for \"csv\"");
}

TEST(RegistryTest, OnlyDelimitedAndFixedWidthReadersCaptureMatter) {
  Registry r = DefaultRegistry();
  // Only the first element spells out std::pair: the list's type is deduced from it, and the
  // braced elements after it convert.
  for (auto [name, captures] : {std::pair{"csv", true}, {"tsv", true}, {"fixedwidth", true},
                                {"json", false}}) {
    auto reader = r.Reader(name);
    ASSERT_OK(reader);
    EXPECT_EQ(abilities::CapturesHeading(name), captures) << name;
  }
}

TEST(RegistryTest, ConfiguredReadersTakeTheirSettingsFromTheSource) {
  model::Schema source;
  source.header_row = 3;
  source.fixed_width_fields = {{"Code", 4}};
  source.skip_lines = 2;
  Registry r = DefaultRegistry();
  auto csv = std::dynamic_pointer_cast<const DelimitedReader>((*r.Reader("csv"))->Configured(source));
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(csv->HeaderRow(), 3);
  EXPECT_EQ(csv->Format(), "csv");
  auto registered = std::dynamic_pointer_cast<const DelimitedReader>(*r.Reader("csv"));
  // The registered reader is shared by later lookups, so Configured has to give back another
  // object; setting header row 3 on this one would leak into them.
  EXPECT_EQ(registered->HeaderRow(), 0) << "the registered reader keeps its defaults";
  auto fw = std::dynamic_pointer_cast<const FixedWidthReader>(
      (*r.Reader("fixedwidth"))->Configured(source));
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(fw->Fields().size(), 1u);
  EXPECT_EQ(fw->SkipLines(), 2);
}

TEST(RegistryTest, RegisteringANameTwiceIsAProgrammingError) {
  Registry r = DefaultRegistry();
  EXPECT_PROGRAMMING_ERROR(r.RegisterReader(std::make_shared<CSVReader>()),
                           "format: reader \"csv\" already registered");
  EXPECT_PROGRAMMING_ERROR(r.RegisterWriter(std::make_shared<JSONWriter>()),
                           "format: writer \"json\" already registered");
}

TEST(RegistryTest, EveryWriterRefusesNoColumnsAndMismatchedHeaders) {
  Registry r = DefaultRegistry();
  std::vector<Record> records(1);
  std::vector<std::string> columns = {"Test", "Result"};
  // An empty vector passed by pointer still counts as given headers, of length 0 against 2
  // columns; nullptr means that no headers were given.
  std::vector<std::string> no_headers;
  for (std::string name : {"csv", "tsv", "json"}) {
    auto writer = *r.Writer(name);
    std::string out;
    EXPECT_ERROR(writer->Write(out, records, {}, nullptr), name + ": no columns to write");
    EXPECT_ERROR(writer->Write(out, records, columns, &no_headers),
                 name + ": headers length 0 does not match columns length 2");
    // Both refusals share one output string, so a single byte written before either check shows
    // here.
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace corvane::format
