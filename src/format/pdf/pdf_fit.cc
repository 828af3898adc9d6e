// The fitted table's column widths. Every column has two widths: its natural width (its
// longest line unwrapped) and its minimum (its widest word, which wrapping at blanks cannot
// shrink); both include the gap the builder keeps at a cell's right edge. Then:
//   all natural widths fit:  each column gets its natural width and a share of what is left,
//                            in proportion to it, so the table spans the page;
//   all minimums fit:        each column gets its minimum plus a share of the rest, in
//                            proportion to what its natural width asks beyond the minimum;
//   not even that:           the widest minimums are cut down to one common width, chosen so
//                            the columns fill the page; only their longest words are broken.
//
// Tested by tests/format/pdf/pdf_options_test.cc.
#include "format/pdf/pdf_fit.h"

#include <algorithm>
#include <numeric>

#include "format/pdf/pdf_layout_text.h"

namespace corvane::format::pdf {

namespace {

constexpr double kPointsPerMM = 72.0 / 25.4;
constexpr double kTextSize = 10;
// Rounding in the builder's measure must never make a word that was given its exact width
// wrap: a hundredth of a point more is invisible.
constexpr double kSlack = 0.01;

// The cap c such that the sum over j of min(minimum[j], c) equals `total`.
double commonCap(const std::vector<double>& minimum, double total) {
  std::vector<double> sorted = minimum;
  std::sort(sorted.begin(), sorted.end());
  double below = 0;  // sum of the minimums under the cap
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const double rest = static_cast<double>(sorted.size() - i);
    const double cap = (total - below) / rest;
    if (cap <= sorted[i]) return cap;
    below += sorted[i];
  }
  return sorted.empty() ? total : sorted.back();
}

}  // namespace

util::Result<std::vector<double>> FitColumnWidths(const std::vector<std::string>& labels,
                                                  const std::vector<model::Record>& records,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<bool>& bold_rows,
                                                  double total) {
  auto bold = layout::FontFor(layout::FontStyle::kBold);
  if (!bold) return util::Fail(bold.error());
  auto regular = layout::FontFor(layout::FontStyle::kNormal);
  if (!regular) return util::Fail(regular.error());

  const std::size_t n = columns.size();
  const double gap = layout::kCellGapMM * kPointsPerMM + kSlack;
  std::vector<double> natural(n), minimum(n);
  for (std::size_t j = 0; j < n; ++j) {
    const layout::TextExtent e = layout::MeasureText(labels[j], (*bold)->metrics, kTextSize);
    natural[j] = e.line;
    minimum[j] = e.word;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const layout::FontMetrics& metrics =
        i < bold_rows.size() && bold_rows[i] ? (*bold)->metrics : (*regular)->metrics;
    for (std::size_t j = 0; j < n; ++j) {
      const layout::TextExtent e =
          layout::MeasureText(records[i].GetOr(columns[j]), metrics, kTextSize);
      natural[j] = std::max(natural[j], e.line);
      minimum[j] = std::max(minimum[j], e.word);
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    natural[j] += gap;
    minimum[j] += gap;
  }

  std::vector<double> widths(n);
  const double sum_natural = std::accumulate(natural.begin(), natural.end(), 0.0);
  const double sum_minimum = std::accumulate(minimum.begin(), minimum.end(), 0.0);
  if (sum_natural <= total) {
    for (std::size_t j = 0; j < n; ++j) {
      widths[j] = natural[j] + (total - sum_natural) * natural[j] / sum_natural;
    }
  } else if (sum_minimum <= total) {
    const double wanted = sum_natural - sum_minimum;  // > 0 here
    for (std::size_t j = 0; j < n; ++j) {
      widths[j] = minimum[j] + (total - sum_minimum) * (natural[j] - minimum[j]) / wanted;
    }
  } else {
    const double cap = commonCap(minimum, total);
    for (std::size_t j = 0; j < n; ++j) widths[j] = std::min(minimum[j], cap);
  }
  return widths;
}

}  // namespace corvane::format::pdf
