// Reading and routing one input at speed: records are routed as the reader hands them over, so
// a large input's records are never all held at once; a reader that cuts a large input in two
// has its parts routed on two threads at once; the outputs whose encoders stream have their
// rows encoded while they are routed; and a large input's digest is worked out on a thread of
// its own meanwhile.
//
// Tested by tests/runner/pipeline_test.cc.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "format/encoder.h"
#include "model/record.h"
#include "util/error.h"

namespace corvane::runner {

// The records of one part of an input, routed as the reader hands them over, with the streams of
// the outputs encoded while they are routed. A large input is read in two parts at once, one per
// thread, and the two parts' state keeps to cache lines of its own.
class alignas(64) RoutingPart final : public format::RecordHandler {
 public:
  // `streamed` holds, per output, the encoder of an output to stream, or null. `expected` is
  // about how many bytes the part's streamed rows take; the part's rows may grow by `growth`.
  RoutingPart(const engine::Engine& eng, std::span<const format::OutputEncoder* const> streamed,
              std::size_t expected, std::uint64_t growth);

  // Routes `rec`; after a failure, which it keeps, it asks for no more records.
  bool Take(model::Record&& rec) override {
    if (first_seen_) [[unlikely]] {
      first_seen_(rec);
      first_seen_ = nullptr;
    }
    if (auto st = router_.Add(std::move(rec)); !st) {
      error_ = std::move(st.error());
      return false;
    }
    return true;
  }
  RecordHandler* SecondPart() override { return second_; }

  // Offers `second` as the handler of the input's second part.
  void SetSecondPart(RoutingPart* second) { second_ = second; }
  // Calls `seen` with the first record this part is handed, before routing it.
  void OnFirstRecord(std::function<void(const model::Record&)> seen) {
    first_seen_ = std::move(seen);
  }

  const std::optional<util::Error>& Error() const { return error_; }
  engine::Engine::Router& Router() { return router_; }
  // The stream of output `o`, or null when the output is not streamed.
  format::RowStream* Stream(std::size_t o) { return streams_[o].get(); }

 private:
  std::span<engine::RowSink* const> makeSinks(
      std::span<const format::OutputEncoder* const> streamed, std::size_t expected);

  std::vector<std::unique_ptr<format::RowStream>> streams_;
  std::vector<engine::RowSink*> sinks_;
  engine::Engine::Router router_;
  std::optional<util::Error> error_;
  RoutingPart* second_ = nullptr;
  std::function<void(const model::Record&)> first_seen_;
};

// One input's records as reading and routing left them, for its outputs to be encoded from.
struct RoutedInput {
  // `streamed` holds, per output, the encoder of an output to stream, or null; the streams
  // reserve room for the rows of an input of `input_bytes` bytes, which the reader `may_cut` in
  // two. Its rows may grow by `growth`, split evenly between the parts of an input that may be
  // cut.
  RoutedInput(const engine::Engine& eng, std::span<const format::OutputEncoder* const> streamed,
              std::size_t input_bytes, bool may_cut, std::uint64_t growth);

  // The input's first part, or all of it, which offers the second part of an input read in two.
  RoutingPart first, second;
  std::size_t first_records = 0;    // the records of the first part
  format::CapturedMatter captured;  // kept only when an output copies it
  engine::Routed routed;            // the outputs' records once routing is finished

  // The first routing failure of either part, naming its row counted over the whole input:
  // "transforming: input row %d: %w".
  util::Status RoutingStatus();
};

// The SHA-256 digest of one input's bytes, in lower-case hex. A large input's is worked out on a
// thread of its own, started at construction, while the input is read and routed: its bytes
// must stay until Get.
class InputDigest {
 public:
  explicit InputDigest(std::string_view bytes);
  util::Result<std::string> Get();

 private:
  std::future<util::Result<std::string>> aside_;
  util::Result<std::string> done_;
};

}  // namespace corvane::runner
