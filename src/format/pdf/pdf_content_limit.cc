// ContentLimit: bounds from encoded lengths, counts by decoding where a bound does not settle it.
//
// Tested by tests/format/pdf/pdf_reader_test.cc (hostile content) and, for the bounds, by every
// PDF reading test, whose documents are charged by bound.
#include "format/pdf/pdf_content_limit.h"

#include <Object.h>
#include <Page.h>
#include <Stream.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace corvane::format::pdf {
namespace {

// The most bytes one encoded byte can decode to through a filter; 0 for filters with no such
// bound (the image filters, whose streams are not page contents anyway).
std::uint64_t maxExpansion(StreamKind kind) {
  switch (kind) {
    case strFlate:
      return 1032;  // a 258-byte match in two bits; predictors never lengthen
    case strLZW:
      return 4096;  // a code of nine bits or more names at most 4096 bytes
    case strRunLength:
      return 64;  // two bytes repeat one up to 128 times
    case strASCII85:
      return 4;  // "z" stands for four zero bytes
    case strASCIIHex:
    case strCrypt:
      return 1;
    default:
      return 0;
  }
}

// The most `content` can decode to, from its encoded length and its filters; nothing when that
// cannot be told without decoding.
std::optional<std::uint64_t> decodedBound(const Object& content) {
  if (!content.isStream()) return std::uint64_t{0};
  Stream* s = content.getStream();
  std::uint64_t ratio = 1;
  for (; s->getNextStream() != nullptr; s = s->getNextStream()) {
    const std::uint64_t r = maxExpansion(s->getKind());
    if (r == 0 || ratio > (std::uint64_t{1} << 40) / r) return std::nullopt;
    ratio *= r;
  }
  BaseStream* base = s->getBaseStream();
  if (base == nullptr || base->getLength() < 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(base->getLength());
  if (length > (std::uint64_t{1} << 62) / ratio) return std::nullopt;
  return length * ratio;
}

std::optional<std::uint64_t> pageBound(Page* page) {
  const Object contents = page->getContents();
  if (!contents.isArray()) return decodedBound(contents);
  std::uint64_t total = 0;
  for (int i = 0; i < contents.arrayGetLength(); ++i) {
    const auto bound = decodedBound(contents.arrayGet(i));
    if (!bound) return std::nullopt;
    total += *bound;
    if (total > (std::uint64_t{1} << 62)) return std::nullopt;
  }
  return total;
}

}  // namespace

std::uint64_t CountContentBytes(Page* page, std::uint64_t limit) {
  std::uint64_t total = 0;
  auto count = [&](const Object& content) {
    if (!content.isStream()) return;
    Stream* stream = content.getStream();
    stream->reset();
    while (total <= limit) {
      const auto want =
          static_cast<unsigned int>(std::min<std::uint64_t>(limit + 1 - total, 1 << 20));
      const unsigned int got = stream->discardChars(want);
      total += got;
      if (got < want) break;
    }
    stream->close();
  };
  const Object contents = page->getContents();
  if (contents.isArray()) {
    for (int i = 0; i < contents.arrayGetLength() && total <= limit; ++i) {
      count(contents.arrayGet(i));
    }
  } else {
    count(contents);
  }
  return total;
}

util::Status ContentLimit::Charge(int number, Page* page) {
  const std::optional<std::uint64_t> bound = pageBound(page);
  if (bound && *bound <= page_limit_ && charged_ + *bound > document_limit_) {
    // The bounds charged so far might not fit beside this page where the real sizes do.
    for (const auto& [earlier, earlier_bound] : bounded_) {
      charged_ = charged_ - earlier_bound + CountContentBytes(earlier, earlier_bound);
    }
    bounded_.clear();
  }
  const std::uint64_t limit = std::min(page_limit_, document_limit_ - charged_);
  if (bound && *bound <= limit) {
    charged_ += *bound;
    bounded_.emplace_back(page, *bound);
    return util::Ok();
  }
  const std::uint64_t bytes = CountContentBytes(page, limit);
  if (bytes > limit) {
    return util::Failf("pdf: page {}: content exceeds {} bytes", number,
                       limit < page_limit_ ? document_limit_ : page_limit_);
  }
  charged_ += bytes;
  return util::Ok();
}

}  // namespace corvane::format::pdf
