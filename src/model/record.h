// One row of data as it travels through corvane: column names in order of first assignment and
// a text value for each. All values are text; an absent column reads as the empty string.
//
// A file's records mostly share one shape, so the names live in a Layout shared by every record
// of that shape and a record owns only its values. A record that gains a column moves to the
// layout with that column appended: it changes its layout in place when no other record holds
// it, and otherwise takes the layout that its shared one remembers for that column, so a whole
// file of records that grow alike keeps sharing. Lookups in a layout of a few columns are a
// linear scan, which beats hashing there: Clone is one block copy and Set/GetOr touch no hash
// table. A wide layout keeps an index of its names, so that a row of a million columns costs
// time and memory in proportion to its width. The values are packed into one allocation per
// record (value_list.h).
// A record belongs to one worker at a time and has no locking; layouts are shared between
// workers, read without locking, and lock only to remember a newly grown layout. Records built
// column by column from an empty one share too: they grow from one process-wide empty layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/value_list.h"

namespace corvane::model {

// An ordered list of distinct column names that records share.
class Layout {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // `names` must hold no name twice (model/shape.h makes such a list from any header).
  explicit Layout(std::vector<std::string> names);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  static std::shared_ptr<const Layout> Make(std::vector<std::string> names) {
    return std::make_shared<Layout>(std::move(names));
  }

  // The distinct names of `header` in order of first occurrence, in one pass however wide the
  // header. When a name repeats, `*last` gets per name the position in `header` of its last
  // occurrence; otherwise it is cleared.
  static std::shared_ptr<const Layout> MakeDistinct(std::span<const std::string> header,
                                                    std::vector<std::uint32_t>* last);
  // The layout of `*header` when no name in it repeats, made of the vector itself without a
  // copy of any name (`*header` is left empty); otherwise null, `*header` as it was.
  static std::shared_ptr<const Layout> TakeDistinct(std::vector<std::string>* header);

  const std::vector<std::string>& Names() const { return names_; }
  std::size_t size() const { return names_.size(); }

  // The position of `col`, or npos. Names mostly differ in length or first byte, which are
  // compared before the bytes.
  std::size_t Find(std::string_view col) const {
    if (!slots_.empty()) return findIndexed(col);
    const std::size_t n = col.size();
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::string& name = names_[i];
      if (name.size() != n) continue;
      if (n == 0 || (name[0] == col[0] && std::memcmp(name.data(), col.data(), n) == 0)) return i;
    }
    return npos;
  }

 private:
  friend class Record;
  struct Grown;

  // This layout with `col` (not one of its names) appended: the same object on every call for
  // one name, up to a few names per layout; past those a new one each time. A layout many
  // growth steps away from one made whole is not remembered: a record built column by column
  // then grows its own layout in place instead of leaving a layout behind for every width.
  std::shared_ptr<Layout> grown(std::string_view col) const;

  // Appends `col` to a layout that only the caller holds.
  void growInPlace(std::string_view col);

  // The index: open addressing over positions + 1 (0 marks a free slot), a power of two at
  // least twice the number of names; empty while the layout is narrow.
  std::size_t findIndexed(std::string_view col) const;
  void indexName(std::size_t i);
  void rebuildIndex();
  // Indexes the names (a narrow layout has no index) unless one repeats; says whether none did.
  bool indexIfDistinct();
  void sizeIndex(std::size_t names);

  std::vector<std::string> names_;
  std::vector<std::uint32_t> slots_;
  std::uint32_t generation_ = 0;  // growth steps from a layout made whole
  mutable std::atomic<Grown*> grown_{nullptr};  // created on first use, owned
};

class Record {
 public:
  Record() = default;

  // A record holding `columns` with `values`, two lists of one length in which no column name
  // occurs twice.
  Record(std::vector<std::string> columns, std::vector<std::string> values)
      : layout_(std::make_shared<Layout>(std::move(columns))), values_(values) {}

  // A record of the shared `layout` with `values`, one per name: readers that build many
  // records of one header use it to lay a row out at once without copying the names.
  Record(std::shared_ptr<const Layout> layout, const std::vector<std::string>& values)
      : layout_(std::const_pointer_cast<Layout>(std::move(layout))), values_(values) {}

  // A record of the shared `layout` taking `values`, one per name, as they are: the fastest
  // way to build a record, with no copy of names or values.
  Record(std::shared_ptr<const Layout> layout, ValueList values)
      : layout_(std::const_pointer_cast<Layout>(std::move(layout))), values_(std::move(values)) {}

  // The value of `col` and whether the record has that column; the value is empty when absent.
  std::pair<std::string_view, bool> Get(std::string_view col) const;

  // The value of `col`, or the empty string when the record has no such column. The view is
  // valid until the record changes.
  std::string_view GetOr(std::string_view col) const;

  // Gives `col` the value `val`: a new column goes to the end of the order, an existing one
  // keeps its place. Other records sharing the layout do not change.
  // `val` may be a view of one of this record's own values. Returns how many bytes the values
  // grew by: the length `val` adds to the old value's (0 when it is no longer), or its whole
  // length for a new column.
  std::size_t Set(std::string_view col, std::string_view val);

  // The column names in order of first assignment.
  const std::vector<std::string>& Columns() const;

  // The values, parallel to Columns(): a list of string_views.
  const ValueList& Values() const { return values_; }

  // The shared layout (null for a record without columns). Records of one layout object have
  // the same columns in the same order, so a caller can work out positions once per layout.
  std::shared_ptr<const Layout> SharedLayout() const { return layout_; }
  const Layout* layout() const { return layout_.get(); }

  // A copy that changes independently of the original: the layout is shared and never
  // changed in place while shared.
  Record Clone() const { return *this; }
  // The bytes a Clone takes at most, the record itself included.
  std::size_t CloneBytes() const { return sizeof(Record) + values_.CopyBytes(); }

  std::size_t size() const { return values_.size(); }
  bool operator==(const Record& o) const {
    return values_ == o.values_ && (layout_ == o.layout_ || Columns() == o.Columns());
  }

 private:
  std::shared_ptr<Layout> layout_;
  ValueList values_;
};

inline Record NewRecord() { return Record(); }

// Records sharing one value of a grouping column. `Records` points into the caller's list: a
// value set through a group shows in that list. The list must outlive the group and must not be
// resized while groups are in use.
struct Group {
  std::string Key;
  std::vector<Record*> Records;
};

// Groups `records` by GetOr(key): groups in order of first appearance, records in input order
// within each group; records without the column group with those whose value is empty.
std::vector<Group> GroupByKey(std::vector<Record>& records, std::string_view key);

}  // namespace corvane::model
