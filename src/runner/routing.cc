// Tested by tests/runner/pipeline_test.cc.
#include "runner/routing.h"

#include <system_error>

#include "runlog/record.h"

namespace corvane::runner {

namespace {

// Inputs from this size on have their digest worked out beside the rest of their processing.
constexpr std::size_t kHashAside = std::size_t{1} << 20;

}  // namespace

RoutingPart::RoutingPart(const engine::Engine& eng,
                         std::span<const format::OutputEncoder* const> streamed,
                         std::size_t expected, std::uint64_t growth)
    : streams_(streamed.size()),
      sinks_(streamed.size(), nullptr),
      router_(eng.NewRouter(makeSinks(streamed, expected), engine::RowBudget(growth))) {}

std::span<engine::RowSink* const> RoutingPart::makeSinks(
    std::span<const format::OutputEncoder* const> streamed, std::size_t expected) {
  for (std::size_t o = 0; o < streamed.size(); ++o) {
    if (streamed[o] == nullptr) continue;
    streams_[o] = streamed[o]->NewStream(expected);
    sinks_[o] = streams_[o].get();
  }
  return sinks_;
}

namespace {

// Room for the streamed rows of one part: an output's text takes about as much room as the
// input's (split between the parts of an input that may be cut in two); half as much again is
// reserved, which costs nothing where it is not used.
std::size_t partRoom(std::size_t input_bytes, bool may_cut, bool second) {
  const std::size_t room = input_bytes + input_bytes / 2;
  if (!may_cut) return second ? 0 : room;
  return room / 2;
}

}  // namespace

RoutedInput::RoutedInput(const engine::Engine& eng,
                         std::span<const format::OutputEncoder* const> streamed,
                         std::size_t input_bytes, bool may_cut, std::uint64_t growth)
    : first(eng, streamed, partRoom(input_bytes, may_cut, false), may_cut ? growth / 2 : growth),
      second(eng, streamed, partRoom(input_bytes, may_cut, true), may_cut ? growth / 2 : 0) {
  first.SetSecondPart(&second);
}

InputDigest::InputDigest(std::string_view bytes) {
  if (bytes.size() >= kHashAside) {
    try {
      aside_ = std::async(std::launch::async, runlog::HashContent, bytes);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the digest is worked out here.
    }
  }
  done_ = runlog::HashContent(bytes);
}

util::Result<std::string> InputDigest::Get() {
  return aside_.valid() ? aside_.get() : std::move(done_);
}

util::Status RoutedInput::RoutingStatus() {
  if (first.Error()) {
    return util::Fail(first.Error()->Wrap(
        fmt::format("transforming: input row {}: ", first.Router().Rows())));
  }
  if (second.Error()) {
    return util::Fail(second.Error()->Wrap(
        fmt::format("transforming: input row {}: ", first_records + second.Router().Rows())));
  }
  return util::Ok();
}

}  // namespace corvane::runner
