// Run-log record serialisation. The line is built by hand rather than through a JSON tree: the
// key order and the "written when" rules are fixed, and workers encode one line per output file.
//
// Tested by tests/runlog/record_test.cc.
#include "runlog/record.h"

#include <fmt/format.h>
#include <time.h>

#include <optional>

#include "util/digest.h"
#include "util/json.h"
#include "util/quote.h"

namespace corvane::runlog {

// Stamps moments with the local UTC offset and turns a finished record into its log line.
// LocalTime and Now make the Time values a Record carries; Marshal formats both through
// FormatRFC3339 before building any JSON, then adds the keys in order with the append helpers. The
// state kept between calls is one cached offset per thread, so threads do not wait on each other
// for it.
Time LocalTime(std::chrono::system_clock::time_point t) {
  // Floored first because to_time_t may round or truncate: half a second before 1970 must give
  // second -1, not 0.
  const std::time_t secs =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  // The zone's offset cannot change within a second. Workers stamp several records a second
  // each, and localtime_r takes a lock the whole process shares, so each thread keeps the
  // offset of the last second it asked about.
  struct Offset {
    std::time_t secs;
    std::int32_t utc_offset;
  };
  thread_local std::optional<Offset> last;
  if (!last || last->secs != secs) {
    std::tm tm{};
    localtime_r(&secs, &tm);
    last = Offset{secs, static_cast<std::int32_t>(tm.tm_gmtoff)};
  }
  return Time{t, last->utc_offset};
}

Time Now() { return LocalTime(std::chrono::system_clock::now()); }

util::Result<std::string> FormatRFC3339(const Time& t) {
  using namespace std::chrono;
  const auto local = time_point_cast<nanoseconds>(t.instant) + seconds(t.utc_offset);
  // Floor, not truncation, keeps the time of day from going negative: one second before 1970 is
  // 1969-12-31 at 23:59:59.
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const int year = static_cast<int>(ymd.year());
  if (year < 0 || year > 9999) return util::Fail("year outside of range [0,9999]");
  const hh_mm_ss hms{local - day};
  std::string out =
      fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", year,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (auto frac = hms.subseconds().count(); frac != 0) {
    // Padding to nine digits keeps the leading zeros: 120000 ns becomes "000120000" and is trimmed
    // to "00012". A nonzero fraction leaves at least one digit.
    std::string digits = fmt::format("{:09d}", frac);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  if (t.utc_offset == 0) {
    out += 'Z';
  } else {
    // The sign is taken off before dividing, or both parts would come out negative: -12600 seconds
    // is 210 minutes, written "-03:30".
    const int minutes = (t.utc_offset < 0 ? -t.utc_offset : t.utc_offset) / 60;
    out += fmt::format("{}{:02d}:{:02d}", t.utc_offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

std::string_view StatusText(Status s) { return s == Status::kOk ? "ok" : "failed"; }

namespace {

void appendKey(std::string& out, std::string_view key) {
  // Relies on the caller having started `out` with "{": a length of 1 means no key has been
  // written yet. Keys are not escaped, so they must be plain literals.
  if (out.size() > 1) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void appendString(std::string& out, std::string_view key, std::string_view value) {
  appendKey(out, key);
  util::json::AppendString(out, value);
}

void appendInt(std::string& out, std::string_view key, std::int64_t value) {
  appendKey(out, key);
  out += fmt::format("{}", value);
}

}  // namespace

util::Result<std::string> Marshal(const Record& rec) {
  auto started = FormatRFC3339(rec.StartedAt);
  // `ended` takes over a failure of `started`, so the one test below covers both times.
  auto ended = started ? FormatRFC3339(rec.EndedAt) : started;
  if (!ended) {
    return util::WrapFail(ended.error(), fmt::format("runlog: marshaling record for {}: ",
                                                     util::Quote(rec.InputFile)));
  }
  std::string out = "{";
  appendString(out, "input_file", rec.InputFile);
  appendString(out, "content_sha256", rec.ContentSHA256);
  if (!rec.Output.empty()) appendString(out, "output", rec.Output);
  if (!rec.OutputFile.empty()) appendString(out, "output_file", rec.OutputFile);
  appendString(out, "spec_id", rec.SpecID);
  appendString(out, "spec_version", rec.SpecVersion);
  appendInt(out, "rows_in", rec.RowsIn);
  appendInt(out, "rows_out", rec.RowsOut);
  appendString(out, "started_at", *started);
  appendString(out, "ended_at", *ended);
  appendString(out, "status", StatusText(rec.Status));
  if (!rec.Error.empty()) appendString(out, "error", rec.Error);
  if (!rec.ErrorFile.empty()) appendString(out, "error_file", rec.ErrorFile);
  // The key is also left out when the name equals the input's, so its absence does not mean that
  // nothing was archived.
  if (!rec.ArchiveFile.empty() && rec.ArchiveFile != rec.InputFile) {
    appendString(out, "archive_file", rec.ArchiveFile);
  }
  if (!rec.Warnings.empty()) {
    appendKey(out, "warnings");
    out += '[';
    for (std::size_t i = 0; i < rec.Warnings.size(); ++i) {
      if (i > 0) out += ',';
      util::json::AppendString(out, rec.Warnings[i]);
    }
    out += ']';
  }
  // Writer::AppendAll joins lines with nothing between them, so each must bring its own line feed.
  out += "}\n";
  return out;
}

util::Result<std::string> HashContent(std::string_view bytes) { return util::Sha256Hex(bytes); }

}  // namespace corvane::runlog
