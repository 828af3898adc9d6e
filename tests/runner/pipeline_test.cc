/*
 * Runs input files through Runner in temporary directories and compares the log records, the saved
 * bytes and the place where the original ends up. A test usually builds RunDirs and a Harness from
 * a JSON spec, writes an input and calls processOne, which hands it to ProcessFile. Success gives
 * one record per output and archives the original; failure gives a single failed record, and the
 * original goes to the error directory if that is set and can take it. An input that changes
 * during the run stays in place. Two stub writers provoke an encoding failure and such a change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/delimited.h"
#include "runner/fileio.h"
#include "runner/harness.h"
#include "runner/runner.h"
#include "testing/expect.h"
#include "testing/memory_limit.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::Harness;
using testing::kTwoOutputSpec;
using testing::names;
using testing::readAll;
using testing::RunDirs;
using testing::writeAll;

// A writer that always fails, registered as format "boom".
class BoomWriter final : public format::Writer {
 public:
  // A spec selects this writer by giving "boom" as an output's target format.
  std::string_view Format() const override { return "boom"; }
  util::Status Write(std::string&, const std::vector<model::Record>&,
                     const std::vector<std::string>&,
                     const std::vector<std::string>*) const override {
    // The runner puts the output's name and the step in front of this text, as in output "b":
    // writing: boom: cannot encode.
    return util::Fail("boom: cannot encode");
  }
};

// Keeps the default formats, so that one spec can mix a working csv output with a failing one.
format::Registry withBoom() {
  format::Registry r = format::DefaultRegistry();
  r.RegisterWriter(std::make_shared<BoomWriter>());
  return r;
}

// `memory` bounds nothing unless a test sets it.
FileOutcome processOne(Harness& h, const RunDirs& dirs, const std::string& name, const Config& cfg,
                       bool multi_file = false, const FileMemory& memory = FileMemory()) {
  // ProcessFile does not create a missing error directory, so a test about that has to bypass this
  // helper, which makes each directory the config names.
  makeDirs(cfg.OutputDir);
  makeDirs(cfg.ArchiveDir);
  // An empty ErrorDir means that a failed input stays in the input directory.
  if (!cfg.ErrorDir.empty()) makeDirs(cfg.ErrorDir);
  Runner::SavedNames saved;
  return h.runner->ProcessFile((dirs.in() / name).string(), cfg, multi_file, saved, memory);
}

TEST(ProcessFileTest, SuccessFillsEveryRecordFromTheBaseRecord) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // Two rows, of which only Ann's has the flag H: the first output gets both and the second gets
  // one.
  const std::string input = "id,name,flag\n1,Ann,H\n2,Bob,N\n";
  writeAll(dirs.in() / "r.csv", input);
  FileOutcome got = processOne(h, dirs, "r.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.unrouted, 0);
  // Clock: start 12:00:00, one reading per output (:01, :02), end :03.
  const std::string hash = runlog::HashContent(input).value();
  // The whole line is compared, so this also fixes the order of the keys and that a plain success
  // ends at its status, without an error or warnings.
  EXPECT_EQ(
      *runlog::Marshal(got.records[0]),
      R"({"input_file":"r.csv","content_sha256":")" + hash +
          R"(","output":"all","output_file":"r-all.csv","spec_id":"lab-a",)"
          R"("spec_version":"3","rows_in":2,"rows_out":2,)"
          R"("started_at":"2024-05-01T12:00:00+02:00","ended_at":"2024-05-01T12:00:03+02:00",)"
          R"("status":"ok"})"
          "\n");
  EXPECT_EQ(got.records[1].Output, "flagged");
  EXPECT_EQ(got.records[1].RowsOut, 1);
  EXPECT_EQ(readAll(dirs.archive() / "r.csv"), input);
  EXPECT_TRUE(names(dirs.in()).empty());

  struct stat st {};
  ASSERT_EQ(::stat((dirs.out() / "r-all.csv").c_str(), &st), 0);
  // The umask can only be read by setting it, so it is put back at once. A saved file has mode
  // 0644 less the umask: 0644 under 022, 0640 under 027.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(ProcessFileTest, InputWithoutRecordsStillWritesEveryOutput) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // A header with nothing below it is a valid empty input and draws no warning, unlike rows that
  // are read as closing lines. Each output still gets its header line.
  writeAll(dirs.in() / "empty.csv", "id,name,flag\n");
  FileOutcome got = processOne(h, dirs, "empty.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 2u);
  for (const auto& r : got.records) {
    EXPECT_EQ(r.Status, runlog::Status::kOk);
    EXPECT_EQ(r.RowsIn, 0);
    EXPECT_EQ(r.RowsOut, 0);
    EXPECT_TRUE(r.Warnings.empty());
  }
  EXPECT_EQ(readAll(dirs.out() / "empty-all.csv"), "id,Patient\n");
  EXPECT_EQ(readAll(dirs.out() / "empty-flagged.csv"), "id,flag\n");
  EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{"empty.csv"}));
}

TEST(ProcessFileTest, FailuresAtEachStepGiveOneFailedRecordAndNoOutputs) {
  // Its header row given, so that records are routed as they are read; every id misses.
  const char* kStreamedMissSpec =
      R"({"id":"lab-a","version":"3","source":{"format":"csv","headerRow":1},
          "mappings":[{"op":"lookup","source":"id","config":{"table":{},"on_unmatched":"error"}}],
          "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"id"}]}}]})";
  struct {
    const char* name;
    const char* spec;
    const char* content;
    const char* error;
    // Rows counted by the time of the failure: zero when the reading itself fails, even if good
    // rows came before the bad one, and the full count when a later step fails.
    std::int64_t rows_in;
  } cases[] = {
      {"parse", kTwoOutputSpec, "id,name\n1,\"x\n",
       "parsing input: csv: reading input: line 2, column 3: quoted field is never closed", 0},
      {"transform",
       R"({"id":"lab-a","version":"3","source":{"format":"csv"},
           "mappings":[{"op":"lookup","source":"id","config":{"table":{},"on_unmatched":"error"}}],
           "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"id"}]}}]})",
       "id\n1\n",
       "transforming: input row 1: mapping[0] (lookup): lookup: no crosswalk entry for \"1\"", 1},
      // With the header's row given, records are routed as they are read: the input is still
      // read to its end, its rows counted and its own errors put first.
      {"streamed transform",
       kStreamedMissSpec,
       "id\n1\n2\n3\n",
       "transforming: input row 1: mapping[0] (lookup): lookup: no crosswalk entry for \"1\"", 3},
      {"streamed transform, then parse",
       kStreamedMissSpec,
       "id\n1\n\"2\n",
       "parsing input: csv: reading input: line 3, column 1: quoted field is never closed", 0},
      {"second writer",
       R"({"id":"lab-a","version":"3","source":{"format":"csv"},
           "outputs":[{"name":"a","target":{"format":"csv","columns":[{"name":"id"}]}},
                      {"name":"b","target":{"format":"boom","columns":[{"name":"id"}]}}]})",
       "id\n1\n2\n", "output \"b\": writing: boom: cannot encode", 2},
      {"both writers",
       R"({"id":"lab-a","version":"3","source":{"format":"csv"},
           "outputs":[{"name":"a","target":{"format":"boom","columns":[{"name":"id"}]}},
                      {"name":"b","target":{"format":"boom","columns":[{"name":"id"}]}}]})",
       "id\n1\n", "output \"a\": writing: boom: cannot encode", 1},
  };
  // In the second writer case output a encodes without trouble, yet no file of it is left in the
  // output directory. When both writers fail, the error of the first output is the one reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirs dirs;
    Harness h(c.spec, withBoom());
    writeAll(dirs.in() / "in.csv", c.content);
    FileOutcome got = processOne(h, dirs, "in.csv", dirs.config());
    // One record stands for the file as a whole, so its Output stays empty even where the spec has
    // two outputs.
    ASSERT_EQ(got.records.size(), 1u);
    const runlog::Record& r = got.records[0];
    EXPECT_EQ(r.Status, runlog::Status::kFailed);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(r.ContentSHA256, runlog::HashContent(c.content).value());
    EXPECT_EQ(r.RowsIn, c.rows_in);
    EXPECT_EQ(r.RowsOut, 0);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.ErrorFile, "in.csv");
    EXPECT_EQ(got.unrouted, 0);
    EXPECT_TRUE(names(dirs.out()).empty());
    EXPECT_EQ(readAll(dirs.error() / "in.csv"), c.content);
  }
}

// A large input is read and routed in two parts at once (and hashed beside them), and its long
// sorted list is encoded in two halves at once: the outputs hold every row in order, and a
// routing failure in the second part names the row counted over the whole input.
TEST(ProcessFileTest, LargeInputRoutedInTwoParallelPartsKeepsInputOrder) {
  const char* spec = R"({"id":"lab-a","version":"3","source":{"format":"csv","headerRow":1},
      "mappings":[{"op":"date_reformat","source":"d",
                   "config":{"input_layout":"01/02/2006","output_layout":"2006-01-02"}}],
      "outputs":[{"name":"all","target":{"format":"csv","columns":[{"name":"id"},{"name":"d"}]}},
                 {"name":"h","filter":{"field":"flag","op":"eq","value":"H"},"sort":{"by":"id"},
                  "target":{"format":"csv","columns":[{"name":"id"}]}}]})";
  // The expected files are built beside the input. The date is read as month/day/year, so
  // 03/04/2021 turns into 2021-03-04.
  std::string input = "id,d,flag\n", all = "id,d\n", flagged = "id\n";
  int rows = 0;
  // Grows the input 4096 bytes past format::kSplitBytes to make it large enough for the two-part
  // path.
  while (input.size() < format::kSplitBytes + 4096) {
    const std::string id = std::to_string(++rows);
    input += id + ",03/04/2021," + (rows % 3 ? "N" : "H") + "\n";
    all += id + ",2021-03-04\n";
    // Every third row is flagged. The sorted output is expected in numeric order, 3, 6, 9, 12; an
    // order by text would put 12 before 3.
    if (rows % 3 == 0) flagged += id + "\n";
  }
  {
    RunDirs dirs;
    Harness h(spec);
    writeAll(dirs.in() / "big.csv", input);
    FileOutcome got = processOne(h, dirs, "big.csv", dirs.config());
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(got.records[0].Error, "");
    EXPECT_EQ(got.records[0].ContentSHA256, runlog::HashContent(input).value());
    EXPECT_EQ(got.records[0].RowsIn, rows);
    EXPECT_EQ(got.records[0].RowsOut, rows);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two large files.
    EXPECT_TRUE(readAll(dirs.out() / "big-all.csv") == all);
    EXPECT_TRUE(readAll(dirs.out() / "big-h.csv") == flagged);
  }
  // A bad date three rows from the end lies in the second part.
  const std::size_t at = input.rfind("03/04/2021", input.size() - 2 * 20);
  // The search starts 40 bytes before the end and goes backwards. With six-digit ids a row is 20
  // bytes, so the last dates begin 13, 33 and 53 bytes from the end and the search lands on 53, in
  // row rows - 2. Month 13 makes the date invalid, and the equal length leaves the other rows
  // where they were.
  input.replace(at, 10, "13/44/2021");
  RunDirs dirs;
  Harness h(spec);
  writeAll(dirs.in() / "big.csv", input);
  FileOutcome got = processOne(h, dirs, "big.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 1u);
  const std::string want =
      fmt::format("transforming: input row {}: mapping[0] (date_reformat): ", rows - 2);
  // Only the start of the message is compared; what follows is the operation's own wording.
  EXPECT_EQ(got.records[0].Error.substr(0, want.size()), want);
  EXPECT_EQ(got.records[0].ContentSHA256, runlog::HashContent(input).value());
  EXPECT_TRUE(names(dirs.out()).empty());
}

// An allocation that really fails, here on the thread that routes the second part of a large
// input (a row whose three splits would make 3,000^3 rows), fails the file alone: its original
// goes to the error directory and the process lives on.
TEST(ProcessFileTest, MemoryRunningOutWhileRoutingFailsTheFileAlone) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  const char* spec = R"({"id":"lab-a","version":"3","source":{"format":"csv","headerRow":1},
      "mappings":[
        {"op":"split","source":"a","target":"a","config":{"mode":"to_rows","delimiter":";"}},
        {"op":"split","source":"b","target":"b","config":{"mode":"to_rows","delimiter":";"}},
        {"op":"split","source":"c","target":"c","config":{"mode":"to_rows","delimiter":";"}}],
      "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"a"}]}}]})";
  // Harmless rows fill the first part, so that the row with 3000 pieces in each column falls into
  // the second. Its three splits multiply to 27 billion rows.
  std::string input = "a,b,c\n";
  while (input.size() < format::kSplitBytes + 4096) input += "x,y,z\n";
  std::string pieces = "p";
  for (int i = 1; i < 3000; ++i) pieces += ";p";
  input += pieces + "," + pieces + "," + pieces + "\n";
  RunDirs dirs;
  Harness h(spec);
  writeAll(dirs.in() / "big.csv", input);
  // The limit is 256 MiB. No FileMemory is passed, so no share refuses the row beforehand and the
  // allocation itself has to fail. An empty result from RunWithinMemory means that the lambda's
  // checks held.
  EXPECT_EQ(testlimits::RunWithinMemory(std::size_t{256} << 20, [&] {
              FileOutcome got = processOne(h, dirs, "big.csv", dirs.config());
              return got.records.size() == 1 &&
                     got.records[0].Error ==
                         "out of memory: the file needs more memory than this run could get" &&
                     got.records[0].ErrorFile == "big.csv";
            }),
            "");
  EXPECT_EQ(names(dirs.error()), std::vector<std::string>{"big.csv"});
  EXPECT_TRUE(names(dirs.out()).empty());
}

// A split that fans one row out past what the file's rows may grow by fails that file alone,
// naming the row and the step, before the rows are made; the next file converts.
TEST(ProcessFileTest, SplitFanningARowOutPastTheFilesShareFailsItAlone) {
  Harness h(R"({"id":"lab-a","version":"3","source":{"format":"csv","headerRow":1},
      "mappings":[
        {"op":"split","source":"a","target":"a","config":{"mode":"to_rows","delimiter":";"}}],
      "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"a"}]}}]})");
  std::string pieces = "p";
  for (int i = 1; i < 1000; ++i) pieces += ";p";
  // The x in row 1 takes little, so the error has to name row 2, the one with 1000 pieces.
  const std::string fan = "a\nx\n" + pieces + "\n";
  RunDirs dirs;
  writeAll(dirs.in() / "fan.csv", fan);
  writeAll(dirs.in() / "ok.csv", "a\nx;y\n");
  FileMemory memory;  // reading takes a byte per byte: the rows may grow by 1,000 bytes
  // fan.csv has 2004 bytes, so the bound is 3004 and 1000 are left for the rows once it is read,
  // which is the figure in the message.
  memory.max_input_bytes = fan.size() + 1000;

  FileOutcome got = processOne(h, dirs, "fan.csv", dirs.config(), true, memory);
  ASSERT_EQ(got.records.size(), 1u);
  EXPECT_EQ(got.records[0].Error,
            "transforming: input row 2: mapping[0] (split): the rows made from this input row "
            "would take more than the 1000 bytes this run can hold");
  EXPECT_EQ(got.records[0].ErrorFile, "fan.csv");
  EXPECT_TRUE(names(dirs.out()).empty());

  // The same Harness and bound serve the next file, whose single row fans out into just two: the
  // failed file leaves nothing behind that would stop it.
  FileOutcome next = processOne(h, dirs, "ok.csv", dirs.config(), true, memory);
  ASSERT_EQ(next.records.size(), 1u);
  EXPECT_EQ(next.records[0].Error, "");
  EXPECT_EQ(readAll(dirs.out() / next.records[0].OutputFile), "a\nx\ny\n");

  // A row of three million pieces is refused before its pieces are made: they would take
  // gigabytes.
  if (!testlimits::kMemoryLimitsWork) return;
  // Three million separators make 3,000,001 empty pieces. Under the 128 MiB limit, building them
  // first would run out of memory and give another message than the one expected, so the test
  // tells the two orders apart.
  const std::string wide = "a\n" + std::string(3'000'000, ';') + "\n";
  writeAll(dirs.in() / "wide.csv", wide);
  memory.max_input_bytes = wide.size() + 1000;
  EXPECT_EQ(
      testlimits::RunWithinMemory(
          std::size_t{128} << 20,
          [&] {
            FileOutcome got = processOne(h, dirs, "wide.csv", dirs.config(), true, memory);
            return got.records.size() == 1 &&
                   got.records[0].Error ==
                       "transforming: input row 1: mapping[0] (split): the rows made from this "
                       "input row would take more than the 1000 bytes this run can hold";
          }),
      "");
}

// Encoding in memory gives the bytes a run saves, output by output, and touches no file; a
// failure keeps what was learnt on the way.
TEST(EncodeInMemoryTest, GivesTheBytesTheRunSaves) {
  Harness h(kTwoOutputSpec);
  EncodedInput got;
  ASSERT_OK(h.runner->EncodeInMemory("id,name,flag\n1,Ann,H\n2,Bob,N\n", got));
  EXPECT_EQ(got.rows_in, 2);
  EXPECT_EQ(got.unrouted, 0);
  ASSERT_EQ(got.outputs.size(), 2u);
  const std::string want[] = {"id,Patient\n1,Ann\n2,Bob\n", "id,flag\n1,H\n"};
  for (std::size_t o = 0; o < 2; ++o) {
    const format::Encoded& e = got.outputs[o].encoded;
    // An encoded output is a head, a list of body pieces and a tail; its bytes are these joined in
    // that order.
    std::string bytes = e.head;
    for (const std::string& piece : e.body) bytes += piece;
    EXPECT_EQ(bytes + e.tail, want[o]) << got.outputs[o].name;
    EXPECT_EQ(got.outputs[o].extension, "csv");
  }
  EXPECT_EQ(got.outputs[1].name, "flagged");
  EXPECT_EQ(got.outputs[1].encoded.rows, 1);

  // The row has one field more than the header, so reading fails: rows_in stays 0 and no output is
  // listed.
  EncodedInput bad;
  EXPECT_ERROR(h.runner->EncodeInMemory("id,name,flag\n1,A,H,x\n", bad),
               "parsing input: csv: data row 1 has 4 fields, want 3 (header)");
  EXPECT_EQ(bad.rows_in, 0);
  EXPECT_TRUE(bad.outputs.empty());
}

TEST(ProcessFileTest, UnreadableInputHasEmptyDigestAndStaysWithoutErrorDir) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // A directory with an input's name can be opened but not read, so there is no content to hash
  // and the digest stays empty.
  fs::create_directory(dirs.in() / "d.csv");
  FileOutcome got = processOne(h, dirs, "d.csv", dirs.config(/*with_error_dir=*/false));
  ASSERT_EQ(got.records.size(), 1u);
  EXPECT_EQ(got.records[0].ContentSHA256, "");
  EXPECT_EQ(got.records[0].Error,
            "reading input: read " + (dirs.in() / "d.csv").string() + ": is a directory");
  EXPECT_EQ(got.records[0].ErrorFile, "");
  EXPECT_TRUE(fs::is_directory(dirs.in() / "d.csv"));
}

TEST(ProcessFileTest, ErrorDirThatCannotReceiveTheFileIsReported) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "bad.csv", "id\n\"");
  Config cfg = dirs.config();
  Runner::SavedNames saved;
  // Set up by hand because processOne would create the error directory that has to be absent.
  makeDirs(cfg.OutputDir);
  makeDirs(cfg.ArchiveDir);
  cfg.ErrorDir = (dirs.root() / "gone").string();  // never created
  FileOutcome got =
      h.runner->ProcessFile((dirs.in() / "bad.csv").string(), cfg, false, saved, FileMemory());
  ASSERT_EQ(got.records.size(), 1u);
  const std::string& err = got.records[0].Error;
  // The first failure stays in front and the failed move is appended, so neither hides the other.
  // ErrorFile stays empty because the original is still in the input directory.
  const std::string suffix = "; additionally, moving to error dir failed: open " +
                             (dirs.root() / "gone" / "bad.csv").string() +
                             ": no such file or directory";
  ASSERT_GE(err.size(), suffix.size());
  EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix);
  EXPECT_EQ(err.rfind("parsing input: ", 0), 0u);
  EXPECT_EQ(got.records[0].ErrorFile, "");
  EXPECT_EQ(names(dirs.in()), (std::vector<std::string>{"bad.csv"}));
}

TEST(ProcessFileTest, SaveFailureKeepsOriginalAndNamesThePath) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "r.csv", "id,name,flag\n1,A,H\n");
  fs::create_directories(dirs.out() / "r-flagged.csv");  // a directory where the file goes
  FileOutcome got = processOne(h, dirs, "r.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 1u);
  const std::string path = (dirs.out() / "r-flagged.csv").string();
  // The path shows twice: once from the saving step and once from the failed open. A failure to
  // save one output fails the whole file.
  EXPECT_EQ(got.records[0].Error,
            "output \"flagged\": saving \"" + path + "\": open " + path + ": is a directory");
  EXPECT_EQ(readAll(dirs.error() / "r.csv"), "id,name,flag\n1,A,H\n");
}

TEST(ProcessFileTest, ReadOnlyOutputDirFailsTheFileAndLosesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "r.csv", "id,name,flag\n1,A,H\n");
  makeDirs(dirs.out());
  fs::permissions(dirs.out(), fs::perms::owner_read | fs::perms::owner_exec);
  FileOutcome got = processOne(h, dirs, "r.csv", dirs.config());
  // Write access is restored before the assertions, as a failing ASSERT returns from the test at
  // once and would leave the directory read-only.
  fs::permissions(dirs.out(), fs::perms::owner_all);
  ASSERT_EQ(got.records.size(), 1u);
  EXPECT_EQ(got.records[0].Status, runlog::Status::kFailed);
  EXPECT_EQ(readAll(dirs.error() / "r.csv"), "id,name,flag\n1,A,H\n");
}

TEST(ProcessFileTest, BaseNameTokensAndMatterTimes) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[
      {"name":"summary","preamble":[{"type":"lines","lines":["made {timestamp}"]}],
       "footer":{"mode":"marker","marker":{"text":"end {count}","count":true}},
       "target":{"format":"csv","columns":[{"name":"id"}]}},
      {"name":"second","preamble":[{"type":"lines","lines":["made {timestamp}"]}],
       "target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  writeAll(dirs.in() / "results.csv", "id\n1\n2\n");
  Config cfg = dirs.config();
  // The filled-in template is cleaned like other name parts: the space and the colons of the time
  // become hyphens, and the unknown {nosuch} leaves nothing behind. As there are two outputs, the
  // output name is also added after the base, hence summary twice in the first file name.
  cfg.OutputBaseName = "{input}_{output} {timestamp}{nosuch}";
  FileOutcome got = processOne(h, dirs, "results.csv", cfg);
  ASSERT_EQ(got.records.size(), 2u);
  // The file name's timestamp is the start (12:00:00) for both outputs; each output's matter
  // reads the clock again (:01, :02).
  EXPECT_EQ(got.records[0].OutputFile, "results_summary-2024-05-01-12-00-00-summary.csv");
  EXPECT_EQ(got.records[1].OutputFile, "results_second-2024-05-01-12-00-00-second.csv");
  // A blank line parts the preamble from the header and the rows from the footer; {count} becomes
  // the 2 data rows.
  EXPECT_EQ(readAll(dirs.out() / got.records[0].OutputFile),
            "made 2024-05-01 12:00:01\n\nid\n1\n2\n\nend 2\n");
  EXPECT_EQ(readAll(dirs.out() / got.records[1].OutputFile),
            "made 2024-05-01 12:00:02\n\nid\n1\n2\n");
}

TEST(ProcessFileTest, SingleOutputBaseName) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[{"name":"summary","target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  writeAll(dirs.in() / "results.csv", "id\n1\n");
  Config cfg = dirs.config();
  // With one file and one output nothing is added to the base, and its underscore survives the
  // cleaning.
  cfg.OutputBaseName = "{input}_{output}";
  FileOutcome got = processOne(h, dirs, "results.csv", cfg);
  ASSERT_EQ(got.records.size(), 1u);
  EXPECT_EQ(got.records[0].OutputFile, "results_summary.csv");
}

TEST(ProcessFileTest, SectionedOutputsUseTheFormatsSeparator) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[
      {"name":"t","section":{"by":"panel","title_template":"Panel {panel}"},
       "target":{"format":"tsv","columns":[{"name":"panel"},{"name":"v"}]}},
      {"name":"c","section":{"by":"panel"},
       "target":{"format":"csv","columns":[{"name":"panel"},{"name":"v"}]}}]})");
  // The first output has a title per section and the second has none. In both, sections are parted
  // by a blank line and repeat the header row.
  writeAll(dirs.in() / "s.csv", "panel,v\nA,1\nB,2\n");
  FileOutcome got = processOne(h, dirs, "s.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(readAll(dirs.out() / "s-t.tsv"),
            "Panel A\npanel\tv\nA\t1\n\nPanel B\npanel\tv\nB\t2\n");
  EXPECT_EQ(readAll(dirs.out() / "s-c.csv"), "panel,v\nA,1\n\npanel,v\nB,2\n");
}

TEST(ProcessFileTest, PassthroughMatterIsCapturedFromTheSource) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv","headerRow":3},
    "outputs":[{"name":"o","preamble":[{"type":"passthrough"}],"footer":{"mode":"passthrough"},
                "target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  // With the header in row 3, the two lines above it are the preamble, and the text after the
  // blank line is the footer. The output gets a blank line between preamble and header that the
  // source does not have.
  writeAll(dirs.in() / "m.csv", "Lab X\nRun 7\nid,v\n1,a\n\nEnd of report\n");
  FileOutcome got = processOne(h, dirs, "m.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 1u);
  ASSERT_EQ(got.records[0].Status, runlog::Status::kOk) << got.records[0].Error;
  EXPECT_EQ(readAll(dirs.out() / "m-o.csv"), "Lab X\nRun 7\n\nid\n1\n\nEnd of report\n");
}

TEST(ProcessFileTest, AliasWarningsGoToTheRecordsTheyConcern) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "mappings":[{"op":"passthrough","source":"Result","source_aliases":["Value","Res"]}],
    "outputs":[
      {"name":"a","mappings":[{"op":"passthrough","source":"Test Code","source_aliases":["code"],
                               "target":"code"}],
       "target":{"format":"csv","columns":[{"name":"code"}]}},
      {"name":"b","target":{"format":"csv","columns":[{"name":"code"}]}}]})");
  // Names are matched without regard to case or the number of spaces, so both of the first two
  // columns fit Test Code and neither is bound. Nothing fits Result, Value or Res.
  writeAll(dirs.in() / "w.csv", "test code,TEST  CODE,other\nx,y,z\n");
  FileOutcome got = processOne(h, dirs, "w.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 2u);
  const std::string none =
      "source matched no column in this file (tried \"Result\", \"Value\", \"Res\") \u2014 read "
      "empty";
  const std::string ambiguous =
      "source ambiguously matched more than one column in this file (tried \"Test Code\", "
      "\"code\") \u2014 not bound, read empty";
  // The shared mapping's warning goes to both records and comes first; the warning of output a's
  // own mapping goes to its record alone.
  EXPECT_EQ(got.records[0].Warnings, (std::vector<std::string>{none, ambiguous}));
  EXPECT_EQ(got.records[1].Warnings, (std::vector<std::string>{none}));
}

TEST(ProcessFileTest, ReaderWarningsGoToEveryRecordOfTheFile) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // A header one field wider than every row below it: the rows become closing lines.
  writeAll(dirs.in() / "n.csv", "id,name,flag,extra\n1,Ann,H\n2,Bob,N\n");
  FileOutcome got = processOne(h, dirs, "n.csv", dirs.config());
  ASSERT_EQ(got.records.size(), 2u);
  for (const auto& r : got.records) {
    // The file still succeeds with zero rows, so the warning is what tells it apart from an input
    // that has only a header.
    EXPECT_EQ(r.Status, runlog::Status::kOk);
    EXPECT_EQ(r.RowsIn, 0);
  }
  const std::string line = *runlog::Marshal(got.records[1]);
  EXPECT_TRUE(line.ends_with(
      R"("status":"ok","warnings":["no data rows: 2 row(s) below the header were read as )"
      R"(closing lines"]})"
      "\n"))
      << line;
  EXPECT_EQ(got.records[0].Warnings, got.records[1].Warnings);
}

TEST(SourceAliasWarningsTest, OnlyAliasedMappingsThatBindToNoneOrSeveralWarn) {
  auto spec = model::ParseSpec(R"({"id":"s","version":"1","source":{"format":"csv"},
    "mappings":[{"op":"passthrough","source":"a"},
                {"op":"passthrough","source":"A","source_aliases":["x"]},
                {"op":"passthrough","source":"","source_aliases":["","q"]}],
    "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"a"}]}}]})");
  ASSERT_OK(spec);
  // The first mapping has no aliases and is left out. The second binds to column a despite its
  // capital letter. The third skips its empty names and tries q alone, which matches nothing, so
  // one warning remains.
  AliasWarnings w = sourceAliasWarnings({"b", "a"}, *spec);
  EXPECT_EQ(w.shared,
            (std::vector<std::string>{
                "source matched no column in this file (tried \"q\") \u2014 read empty"}));
  EXPECT_TRUE(w.per_output.empty());
}

}  // namespace
}  // namespace corvane::runner

namespace corvane::runner {
namespace {

// Stands for a producer still writing the input: appends a row to it while the output is
// encoded.
class AppendingWriter final : public format::Writer {
 public:
  explicit AppendingWriter(std::string path) : path_(std::move(path)) {}
  std::string_view Format() const override { return "appending"; }
  util::Status Write(std::string& out, const std::vector<model::Record>&,
                     const std::vector<std::string>&,
                     const std::vector<std::string>*) const override {
    // Encoding comes after reading, so the appended row makes the file differ from what was read.
    // The stream is a temporary, closed at the end of the statement, so the row is in the file
    // before Write returns.
    std::ofstream(path_, std::ios::app) << "3,Cy,N\n";
    out = "x\n";
    // Reports success, so that the failure can only come from the check for a changed input.
    return util::Ok();
  }

 private:
  std::string path_;
};

TEST(ProcessFileTest, AFileThatChangesWhileItIsReadIsLeftForTheNextRun) {
  RunDirs dirs;
  const std::string path = (dirs.in() / "growing.csv").string();
  format::Registry formats = format::DefaultRegistry();
  formats.RegisterWriter(std::make_shared<AppendingWriter>(path));
  Harness h(R"({"id": "s", "version": "1", "source": {"format": "csv"},
    "outputs": [{"name": "o", "target": {"format": "appending", "columns": [{"name": "id"}]}}]})",
            std::move(formats));
  writeAll(path, "id,name,flag\n1,Ann,H\n");
  // The config has an error directory, yet the file is not moved there: it may just be incomplete,
  // and it keeps its place for the next run. The output that was encoded is not kept either.
  FileOutcome outcome = processOne(h, dirs, "growing.csv", dirs.config());
  ASSERT_EQ(outcome.records.size(), 1u);
  EXPECT_EQ(outcome.records[0].Status, runlog::Status::kFailed);
  EXPECT_EQ(outcome.records[0].Error,
            "reading input: " + path +
                " changed while it was read (still being written?); left for the next run");
  EXPECT_EQ(outcome.records[0].ErrorFile, "");
  EXPECT_EQ(readAll(path), "id,name,flag\n1,Ann,H\n3,Cy,N\n");  // still in the input directory
  EXPECT_TRUE(names(dirs.out()).empty());
  EXPECT_TRUE(names(dirs.error()).empty());
  EXPECT_TRUE(names(dirs.archive()).empty());
}

}  // namespace
}  // namespace corvane::runner
