// Wrapping keeps the inner error alive as the cause and composes the outer message once, so
// reading a message never walks the chain.
#include "util/error.h"

namespace corvane::util {

Error Error::Wrap(std::string_view prefix) const {
  Error outer(std::string(prefix) + message_);
  outer.cause_ = std::make_shared<const Error>(*this);
  return outer;
}

Error Error::Append(std::string_view suffix) const {
  Error outer(message_ + std::string(suffix));
  outer.cause_ = std::make_shared<const Error>(*this);
  return outer;
}

}  // namespace corvane::util
