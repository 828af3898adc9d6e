// Date layouts: dates described by how one reference moment looks. The reference moment is
// Monday, January 2, 2006, 15:04:05, in a zone seven hours west of UTC abbreviated MST; a layout
// writes that moment the way dates should look ("01/02/2006", "Jan _2, 2006 15:04 MST"), and
// every element of it (2006, 01, Jan, 15, .000, -07:00, ...) stands for one part of a date. Any
// other text of the layout is literal.
//
// A DateLayout is compiled once from its text and is then immutable: Parse and Format may be
// called from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::transform {

// A moment as a layout reads it: wall-clock fields in the zone the value was written in. Nothing
// is converted between zones: Format prints these fields as they stand.
struct Moment {
  int year = 0;        // 0 when the layout has no year
  int month = 1;       // 1 to 12
  int day = 1;         // 1 to the length of the month
  int hour = 0;        // 0 to 23
  int minute = 0;      // 0 to 59
  int second = 0;      // 0 to 59
  int nanosecond = 0;  // 0 to 999,999,999
  int offset = 0;      // seconds east of UTC
  // The zone's abbreviation; empty for a bare numeric offset, which a zone-name element then
  // prints as its offset (-0700 form).
  std::string zone = "UTC";

  bool operator==(const Moment&) const = default;
};

class DateLayout {
 public:
  // Every text is a valid layout (text without elements is all literal).
  explicit DateLayout(std::string_view layout);

  // Reads `value`, which must be consumed whole. Errors say what failed, without restating the
  // value or the layout: `cannot parse "x" as "2006"`, `extra text: "x"`, `month out of range`,
  // `day out of range`, ...
  util::Result<Moment> Parse(std::string_view value) const;

  // Appends `m` written with this layout. Elements of the layout stand for the moment's fields as
  // they are; parts the layout lacks are not printed.
  void Format(const Moment& m, std::string& out) const;
  std::string Format(const Moment& m) const {
    std::string out;
    Format(m, out);
    return out;
  }

  const std::string& text() const { return text_; }
  // Whether the layout holds at least one element; text without any is all literal.
  bool HasElements() const;

  // This layout as a spreadsheet number-format code that shows a date cell as the layout writes
  // it ("2006-01-02 15:04" gives "yyyy\-mm\-dd hh:mm"), or nullopt when the layout names no
  // day, month or year or has an element no such code can show (a zone, a blank-padded day, a
  // day of the year, a lower-case pm, a trimmed fraction, hours on a 12-hour clock without
  // PM). A code can still show a value otherwise than the layout wrote it (a month where a
  // minute was meant); whoever stores cells through it checks what they show.
  std::optional<std::string> SpreadsheetCode() const;

  enum class Elem : std::uint8_t;

 private:
  struct Chunk {
    std::string prefix;  // literal text before the element
    Elem elem;           // kNone for the trailing literal text
    int digits = 0;      // fraction elements: number of 0s or 9s
    char separator = 0;  // fraction elements: '.' or ','
    std::string text;    // the element as written in the layout
  };

  std::string text_;
  std::vector<Chunk> chunks_;
};

}  // namespace corvane::transform
