// The bound on the content a PDF's pages may have interpreted: past it a document fails instead
// of being drawn for hours (a page whose contents name one large stream thousands of times).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "util/error.h"

class Page;

namespace corvane::format::pdf {

// Counts a document's decoded content, page by page, against a per-page and a per-document
// limit. Decoding a page's streams only to count them would double the cost of reading every
// document, so a page whose streams cannot decode to more than what is left (worked out from
// their encoded lengths and the most each filter can expand) is charged that bound instead.
// Bounds are replaced by counts before they could make the document fail: a document fails only
// on what its pages really decode to.
class ContentLimit {
 public:
  ContentLimit(std::uint64_t page_limit, std::uint64_t document_limit)
      : page_limit_(page_limit), document_limit_(document_limit) {}

  // Charges page number `number` (from 1). Error: "pdf: page %d: content exceeds %d bytes",
  // naming the limit that was passed.
  util::Status Charge(int number, Page* page);

 private:
  std::uint64_t page_limit_;
  std::uint64_t document_limit_;
  std::uint64_t charged_ = 0;                             // counts and bounds so far
  std::vector<std::pair<Page*, std::uint64_t>> bounded_;  // pages charged by their bound
};

// The decoded bytes of `page`'s content streams, counted no further than past `limit`.
std::uint64_t CountContentBytes(Page* page, std::uint64_t limit);

}  // namespace corvane::format::pdf
