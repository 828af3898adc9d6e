// Natural order and the sorting of an output's records.
//
// naturalLess walks both keys at once: where both have a digit, the two runs of digits are
// compared as numbers (by length after leading zeros, then digit by digit, so any length works);
// elsewhere bytes are compared with A-Z folded to a-z, as unsigned values. When one key runs out,
// the one with less left comes first; keys that tie all the way (differing only in ASCII case)
// are ordered by their plain bytes. This is a lexicographic order over (token sequence, bytes),
// so it is a strict weak order and safe for std::stable_sort.
//
// Sorting orders the distinct keys once, then places the records by section position and key
// ordinal: by counting when the (section, key) pairs are few, else by a stable sort.
//
// Tested by tests/engine/sort_test.cc.
#include "engine/sort.h"

#include <algorithm>
#include <cstdint>

namespace corvane::engine {

namespace {

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The end of the run of digits that starts at `i`.
inline std::size_t digitRun(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

inline unsigned char lowerASCII(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// `run` without its leading zeros, keeping at least its last digit.
inline std::string_view trimLeadingZeros(std::string_view run) {
  std::size_t i = 0;
  while (i + 1 < run.size() && run[i] == '0') ++i;
  return run.substr(i);
}

}  // namespace

int compareNumericRun(std::string_view ra, std::string_view rb) {
  std::string_view ta = trimLeadingZeros(ra);
  std::string_view tb = trimLeadingZeros(rb);
  if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
  if (int c = ta.compare(tb); c != 0) return c < 0 ? -1 : 1;
  if (ra.size() == rb.size()) return 0;
  return ra.size() > rb.size() ? -1 : 1;
}

bool naturalLess(std::string_view a, std::string_view b) {
  std::size_t ia = 0;
  std::size_t ib = 0;
  while (ia < a.size() && ib < b.size()) {
    const auto ca = static_cast<unsigned char>(a[ia]);
    const auto cb = static_cast<unsigned char>(b[ib]);
    if (isDigit(ca) && isDigit(cb)) {
      const std::size_t ea = digitRun(a, ia);
      const std::size_t eb = digitRun(b, ib);
      if (int c = compareNumericRun(a.substr(ia, ea - ia), b.substr(ib, eb - ib)); c != 0) {
        return c < 0;
      }
      ia = ea;
      ib = eb;
      continue;
    }
    const unsigned char fa = lowerASCII(ca);
    const unsigned char fb = lowerASCII(cb);
    if (fa != fb) return fa < fb;
    ++ia;
    ++ib;
  }
  const std::size_t la = a.size() - ia;
  const std::size_t lb = b.size() - ib;
  if (la != lb) return la < lb;
  return a < b;  // string_view compares bytes as unsigned char
}

SortLess::SortLess(const model::Sort& s) {
  long i = 0;
  for (const std::string& v : s.order) ranks_.try_emplace(v, i++);
}

long SortLess::Rank(std::string_view key) const {
  auto it = ranks_.find(key);
  return it == ranks_.end() ? -1 : it->second;
}

bool SortLess::operator()(std::string_view a, std::string_view b) const {
  const long ra = Rank(a);
  const long rb = Rank(b);
  if (ra >= 0 && rb >= 0) return ra < rb;
  if (ra >= 0 || rb >= 0) return ra >= 0;
  return naturalLess(a, b);
}

namespace {

// Lists often hold many records per key (tens of analytes over thousands of rows), so the
// distinct keys are ordered once and each record's place then follows from small integers: its
// section's position and its key's ordinal. The key order is total on distinct keys (ranks are
// distinct per listed value, and natural order ends in a byte comparison), so equal ordinals mean
// equal keys, and records that tie keep their order.
//
// Returns, per record, the position it takes.
std::vector<std::size_t> destinations(const std::vector<model::Record>& rows, std::string_view by,
                                      const SortLess& less, std::string_view section_by) {
  std::unordered_map<std::string_view, std::uint32_t> key_ids;
  std::vector<std::string_view> keys;
  std::unordered_map<std::string_view, std::uint32_t> group_ids;
  // Per record: section position in the high half, key id (later: key ordinal) in the low half.
  std::vector<std::uint64_t> sort_keys;
  sort_keys.reserve(rows.size());
  for (const model::Record& r : rows) {
    std::uint64_t group = 0;
    if (!section_by.empty()) {
      group = group_ids.try_emplace(r.GetOr(section_by), group_ids.size()).first->second;
    }
    const std::string_view key = r.GetOr(by);
    auto [it, added] = key_ids.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
    if (added) keys.push_back(key);
    sort_keys.push_back(group << 32 | it->second);
  }

  std::vector<std::uint32_t> by_order(keys.size());
  for (std::uint32_t i = 0; i < by_order.size(); ++i) by_order[i] = i;
  std::sort(by_order.begin(), by_order.end(),
            [&](std::uint32_t x, std::uint32_t y) { return less(keys[x], keys[y]); });
  std::vector<std::uint32_t> ordinal(keys.size());
  for (std::uint32_t i = 0; i < by_order.size(); ++i) ordinal[by_order[i]] = i;

  std::vector<std::size_t> dest(rows.size());
  const std::size_t groups = std::max<std::size_t>(group_ids.size(), 1);
  if (groups * keys.size() <= rows.size()) {
    // Few (section, key) pairs for the records: count the records of each pair and hand out
    // places in input order, in one pass without comparing.
    auto slot = [&](std::uint64_t k) {
      return static_cast<std::size_t>(k >> 32) * keys.size() + ordinal[k & 0xffffffff];
    };
    std::vector<std::size_t> next(groups * keys.size() + 1, 0);
    for (std::uint64_t k : sort_keys) ++next[slot(k) + 1];
    for (std::size_t s = 1; s < next.size(); ++s) next[s] += next[s - 1];
    for (std::size_t i = 0; i < rows.size(); ++i) dest[i] = next[slot(sort_keys[i])]++;
    return dest;
  }
  for (std::uint64_t& k : sort_keys) {
    k = (k & ~std::uint64_t{0xffffffff}) | ordinal[static_cast<std::uint32_t>(k)];
  }
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&sort_keys](std::size_t x, std::size_t y) {
    return sort_keys[x] < sort_keys[y];
  });
  for (std::size_t pos = 0; pos < order.size(); ++pos) dest[order[pos]] = pos;
  return dest;
}

// Moves each record to its place. The records are read in their present order, which keeps the
// reads in step with memory; the writes go to as many places as there are keys.
void place(std::vector<model::Record>& rows, const std::vector<std::size_t>& dest) {
  std::vector<model::Record> sorted(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) sorted[dest[i]] = std::move(rows[i]);
  rows = std::move(sorted);
}

}  // namespace

void sortRecords(std::vector<model::Record>& rows, std::string_view by, const SortLess& less) {
  place(rows, destinations(rows, by, less, {}));
}

void sortSections(std::vector<model::Record>& rows, const model::Sort& s,
                  std::string_view section_by) {
  place(rows, destinations(rows, s.by, SortLess(s), section_by));
}

}  // namespace corvane::engine
