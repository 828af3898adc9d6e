/*
 * Pins the text that run-log records and their time stamps turn into. Instants from at() go
 * through FormatRFC3339 and whole records go through Marshal, and the results are compared as
 * text, so key order, escapes and the closing newline all count. The LocalTime test sets the time
 * zone of the process, while the other tests carry their offset as a plain number.
 */
#include "runlog/record.h"

#include <gtest/gtest.h>

#include "testing/expect.h"

namespace corvane::runlog {
namespace {

using namespace std::chrono;

// The offset is stored beside the instant and does not move it: 11:45:10 UTC with 7200 must print
// as 13:45:10+02:00. The cast is needed where system_clock ticks more coarsely than nanoseconds,
// since that conversion is not implicit.
Time at(sys_days day, nanoseconds since_midnight_utc, int offset_seconds) {
  return Time{system_clock::time_point(duration_cast<system_clock::duration>(
                  day.time_since_epoch() + since_midnight_utc)),
              offset_seconds};
}

// The negative offset is -19800 seconds, which takes 01:00 UTC back across midnight to 19:30 on
// the day before. The 1900 case has a negative count since the epoch, so splitting it into days
// and seconds must round down, not towards zero, to give 00:00:59.
TEST(FormatRFC3339Test, WritesZoneAndTrimmedFraction) {
  const sys_days may1 = 2024y / May / 1;
  struct {
    Time t;
    const char* want;
  } cases[] = {
      {at(may1, hours(11) + minutes(45) + seconds(10) + microseconds(123456), 7200),
       "2024-05-01T13:45:10.123456+02:00"},
      {at(may1, hours(11), 0), "2024-05-01T11:00:00Z"},
      {at(may1, hours(11) + milliseconds(500), 0), "2024-05-01T11:00:00.5Z"},
      {at(may1, hours(11) + nanoseconds(1), 0), "2024-05-01T11:00:00.000000001Z"},
      {at(may1, hours(1), -(5 * 3600 + 30 * 60)), "2024-04-30T19:30:00-05:30"},
      {at(sys_days(1970y / January / 1), seconds(0), 0), "1970-01-01T00:00:00Z"},
      {at(sys_days(1900y / March / 1), seconds(59), 0), "1900-03-01T00:00:59Z"},
  };
  for (const auto& c : cases) {
    auto got = FormatRFC3339(c.t);
    ASSERT_OK(got);
    EXPECT_EQ(*got, c.want);
  }
}

TEST(FormatRFC3339Test, LocalTimeCarriesTheLocalOffset) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  Time t = LocalTime(sys_days(2024y / July / 1) + hours(10));
  EXPECT_EQ(t.utc_offset, 7200);
  EXPECT_EQ(*FormatRFC3339(t), "2024-07-01T12:00:00+02:00");
  // Either side of the switch to summer time, one second apart.
  EXPECT_EQ(LocalTime(sys_days(2024y / March / 31) + hours(1) - seconds(1)).utc_offset, 3600);
  // Berlin goes to summer time at 01:00 UTC on this day, so this second already has 7200 while
  // 00:59:59 UTC still has 3600.
  EXPECT_EQ(LocalTime(sys_days(2024y / March / 31) + hours(1)).utc_offset, 7200);
  // The environment belongs to the process, so a zone left set here would reach later tests.
  unsetenv("TZ");
  tzset();
}

Record okRecord() {
  Record r;
  r.InputFile = "results.csv";
  r.ContentSHA256 = HashContent("a,b\n1,2\n").value();
  r.Output = "lab";
  r.OutputFile = "results-lab.csv";
  r.SpecID = "s1";
  r.SpecVersion = "2";
  r.RowsIn = 1;
  r.RowsOut = 0;
  r.StartedAt = at(2024y / May / 1, hours(12), 0);
  r.EndedAt = at(2024y / May / 1, hours(12) + milliseconds(250), 0);
  return r;
}

TEST(MarshalTest, OkRecordHasKeysOneToElevenInOrder) {
  auto line = Marshal(okRecord());
  ASSERT_OK(line);
  EXPECT_EQ(*line,
            R"({"input_file":"results.csv","content_sha256":")" +
                HashContent("a,b\n1,2\n").value() +
                R"(","output":"lab","output_file":"results-lab.csv","spec_id":"s1",)"
                R"("spec_version":"2","rows_in":1,"rows_out":0,)"
                R"("started_at":"2024-05-01T12:00:00Z","ended_at":"2024-05-01T12:00:00.25Z",)"
                R"("status":"ok"})"
                "\n");
}

TEST(MarshalTest, FailedReadRecordKeepsEmptyDigestAndDropsOutputKeys) {
  Record r;
  r.InputFile = "a&<b>.csv";
  r.SpecID = "s";
  r.SpecVersion = "1";
  r.StartedAt = r.EndedAt = at(2024y / May / 1, hours(0), 3600);
  r.Status = Status::kFailed;
  r.Error = "reading input: open a&<b>.csv: permission denied\n\u2028";
  r.ErrorFile = "a&<b>.csv";
  EXPECT_EQ(*Marshal(r),
            R"({"input_file":"a\u0026\u003cb\u003e.csv","content_sha256":"","spec_id":"s",)"
            R"("spec_version":"1","rows_in":0,"rows_out":0,)"
            R"("started_at":"2024-05-01T01:00:00+01:00","ended_at":"2024-05-01T01:00:00+01:00",)"
            R"("status":"failed","error":"reading input: open a\u0026\u003cb\u003e.csv: )"
            R"(permission denied\n\u2028","error_file":"a\u0026\u003cb\u003e.csv"})"
            "\n");
}

TEST(MarshalTest, WarningsAreAnArrayAndInvalidUtf8IsRepaired) {
  Record r = okRecord();
  r.Warnings = {"w1 \"x\"", "bad \xFF byte"};
  auto line = Marshal(r);
  ASSERT_OK(line);
  EXPECT_NE(line->find(R"("status":"ok","warnings":["w1 \"x\"","bad \ufffd byte"]})"),
            std::string::npos)
      << *line;
}

TEST(MarshalTest, ArchiveFileOnlyWhenItDiffersAndBeforeWarnings) {
  Record r = okRecord();
  r.Warnings = {"w"};
  r.ArchiveFile = "results.csv";
  // ArchiveFile equals InputFile here, so its key must be left out and the warnings follow the
  // status directly.
  EXPECT_NE(Marshal(r)->find(R"("status":"ok","warnings":["w"]})"), std::string::npos);
  r.ArchiveFile = "results (2).csv";
  EXPECT_NE(Marshal(r)->find(R"("status":"ok","archive_file":"results (2).csv","warnings":["w"]})"),
            std::string::npos)
      << *Marshal(r);
}

TEST(HashContentTest, IsLowerHexSha256OfTheRawBytes) {
  EXPECT_EQ(HashContent("").value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HashContent("abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace corvane::runlog
