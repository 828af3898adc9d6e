// Cell references: naming cells and reading references, at the edges of a sheet.
#include "format/xlsx/cell_ref.h"

#include <gtest/gtest.h>

#include "testing/expect.h"

namespace corvane::format::xlsx {
namespace {

TEST(CellRefTest, NamesCellsAndRefusesThoseOutsideTheSheet) {
  EXPECT_EQ(*CellName(1, 1), "A1");
  EXPECT_EQ(*CellName(26, 2), "Z2");
  EXPECT_EQ(*CellName(27, 3), "AA3");
  EXPECT_EQ(*CellName(702, 4), "ZZ4");
  // Letters count in base 26 without a zero digit: ZZ is 26 * 26 + 26 = 702, so 703 needs a third
  // letter. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column.
  EXPECT_EQ(*CellName(703, 5), "AAA5");
  EXPECT_EQ(*CellName(16384, 1048576), "XFD1048576");
  EXPECT_ERROR(CellName(1, 1048577), "row 1048577 is outside the sheet (1 to 1048576)");
  EXPECT_ERROR(CellName(1, 0), "row 0 is outside the sheet (1 to 1048576)");
  EXPECT_ERROR(CellName(16385, 1), "column 16385 is outside the sheet (1 to 16384)");
}

TEST(CellRefTest, ParsesReferences) {
  struct Case {
    const char* ref;
    int column;  // 0: not a reference
    int row;
  };
  // Lower case and $ marks are accepted, and a bare column such as AB is a reference with row 0. A
  // written row must lie in 1 to 1048576, so A0 is refused although AB is not.
  const Case cases[] = {
      {"A1", 1, 1},        {"b12", 2, 12},     {"$C$3", 3, 3},      {"XFD1048576", 16384, 1048576},
      {"AB", 28, 0},       {"XFE1", 0, 0},     {"A1048577", 0, 0},  {"A0", 0, 0},
      {"1A", 0, 0},        {"", 0, 0},         {"ABCD1", 0, 0},     {"A1x", 0, 0},
      {"A12345678", 0, 0},
  };
  for (const auto& c : cases) {
    auto ref = ParseCellRef(c.ref);
    if (c.column == 0) {
      EXPECT_FALSE(ref.has_value()) << c.ref;
    } else {
      ASSERT_TRUE(ref.has_value()) << c.ref;
      EXPECT_EQ(ref->column, c.column) << c.ref;
      EXPECT_EQ(ref->row, c.row) << c.ref;
    }
  }
}

}  // namespace
}  // namespace corvane::format::xlsx
