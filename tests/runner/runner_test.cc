/*
 * Drives runs over real directories and checks the returned records, the run log and the files
 * left in the input, output, archive and error directories. The usual path is: a harness builds a
 * runner from a JSON spec, a config points it at a set of directories, and Run moves converted
 * originals to the archive and failed ones to the error directory. A failure of a single file
 * shows up as a record, while a failure of the set-up makes Run itself return an error. Tests that
 * run twice over the same directories first put the originals back or write new ones, because a
 * finished run has moved them out of the input directory. Expected lists depend on records and
 * directory names coming back sorted by byte value.
 */
#include "runner/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "runner/harness.h"
#include "testing/expect.h"
#include "testing/unprivileged.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::Harness;
using testing::kTwoOutputSpec;
using testing::names;
using testing::readAll;
using testing::RunDirs;
using testing::writeAll;

// Under the two-output spec Ann, flagged H, lands in both outputs and Bob, flagged N, only in
// "all", so one good file gives two ok records and no unrouted ones.
constexpr const char* kGood = "id,name,flag\n1,Ann,H\n2,Bob,N\n";
constexpr const char* kBad = "id,name,flag\n1,\"Ann\n";  // unterminated quote

// Joins four fields with bars so that a whole record compares as one string. A file that fails has
// a single record without an output, so both name fields are empty: "2.csv||failed|".
std::string summary(const runlog::Record& r) {
  return r.InputFile + "|" + r.Output + "|" + std::string(runlog::StatusText(r.Status)) + "|" +
         r.OutputFile;
}

// Keeps the order of the records, so comparing this list also checks how Run sorted them.
std::vector<std::string> summaries(const Result& res) {
  std::vector<std::string> out;
  for (const auto& r : res.Records) out.push_back(summary(r));
  return out;
}

TEST(NewTest, RefusesUnknownFormatsBeforeTouchingAnything) {
  transform::Registry ops = transform::DefaultRegistry();
  const format::Registry formats = format::DefaultRegistry();
  std::ostringstream sink;
  runlog::Writer log(sink);
  // Both specs pass ParseSpec and engine::New, so the refusal has to come from the runner's New.
  // In the first, "b" and "c" both ask for yaml and the message names "b", the earlier one. In the
  // second, reader and writer are both unknown and the reader is the one reported.
  struct {
    const char* spec;
    const char* message;
  } cases[] = {
      {R"({"id":"s","version":"1","source":{"format":"csv"},
          "outputs":[{"name":"a","target":{"format":"csv","columns":[{"name":"x"}]}},
                     {"name":"b","target":{"format":"yaml","columns":[{"name":"x"}]}},
                     {"name":"c","target":{"format":"yaml","columns":[{"name":"x"}]}}]})",
       "runner: output \"b\": format: no writer for \"yaml\""},
      {R"({"id":"s","version":"1","source":{"format":"xml"},
          "outputs":[{"name":"a","target":{"format":"yaml","columns":[{"name":"x"}]}}]})",
       "format: no reader for \"xml\""},
  };
  for (const auto& c : cases) {
    auto spec = model::ParseSpec(c.spec);
    ASSERT_OK(spec);
    auto eng = engine::New(*spec, ops);
    ASSERT_OK(eng);
    EXPECT_ERROR(New(*eng, formats, log), c.message);
  }
}

TEST(RunTest, RequiresInputOutputAndArchiveDirs) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // Clears one directory per pass: 0 the input, 1 the output, 2 the archive. The error directory
  // is not among the required ones.
  for (int missing = 0; missing < 3; ++missing) {
    Config cfg = dirs.config();
    (missing == 0 ? cfg.InputDir : missing == 1 ? cfg.OutputDir : cfg.ArchiveDir).clear();
    EXPECT_ERROR(h.runner->Run(cfg), "runner: input, output, and archive dirs are all required");
  }
  // The settings are checked before directories are made, so even the passes that had a valid
  // output or archive path leave nothing behind.
  EXPECT_FALSE(fs::exists(dirs.out()));
  EXPECT_FALSE(fs::exists(dirs.archive()));
}

TEST(RunTest, ReportsDirectoriesItCannotCreateOrList) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // A regular file standing where a parent directory is needed makes mkdir fail with "not a
  // directory", whatever privileges the test runs with.
  writeAll(dirs.root() / "plain", "x");

  Config cfg = dirs.config();
  cfg.ArchiveDir = (dirs.root() / "plain" / "archive").string();
  // The outer part of the message quotes the configured path, and the mkdir part names the
  // component that got in the way, here "plain" and not "plain/archive".
  EXPECT_ERROR(h.runner->Run(cfg), "runner: creating \"" + cfg.ArchiveDir + "\": mkdir " +
                                       (dirs.root() / "plain").string() + ": not a directory");
  EXPECT_TRUE(fs::is_directory(dirs.out()));  // made before the failing one

  cfg = dirs.config();
  // A missing input directory is an error and is not created, unlike the directories the run
  // writes to.
  cfg.InputDir = (dirs.root() / "missing").string();
  EXPECT_ERROR(h.runner->Run(cfg), "runner: reading input dir \"" + cfg.InputDir + "\": open " +
                                       cfg.InputDir + ": no such file or directory");
  EXPECT_TRUE(fs::is_directory(dirs.error()));
}

TEST(RunTest, ReadOnlyInputDirFailsBeforeAnyFileIsTouched) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "a.csv", kGood);
  // Only the write bits go. Read and search permission stay, so the directory can still be listed
  // and the refusal can only come from the check for writing.
  fs::permissions(dirs.in(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Config cfg = dirs.config();
  // Root ignores permission bits, so the run happens in an unprivileged child. The lambda turns
  // either outcome into text, so a run that wrongly succeeds shows up as "ran" in the comparison.
  EXPECT_EQ(testfiles::inUnprivilegedChild([&] {
              auto res = h.runner->Run(cfg);
              return res ? "ran" : res.error().message();
            }),
            "runner: input dir \"" + cfg.InputDir +
                "\" is not writable: originals could not be archived");
  EXPECT_EQ(names(dirs.in()), std::vector<std::string>{"a.csv"});  // no claims directory either
  EXPECT_FALSE(fs::exists(dirs.out()));
  EXPECT_FALSE(fs::exists(dirs.archive()));
}

// Writing through either link would change "victim": a symbolic link leads to it by path, a hard
// link shares its data. The output therefore has to take over the directory entry and not open the
// existing file for writing. Both ways of saving must do so, hence the loop.
TEST(RunTest, OutputsReplaceLinksPlantedUnderTheirNames) {
  for (const bool deliver_whole : {false, true}) {
    SCOPED_TRACE(deliver_whole ? "delivered whole" : "saved in place");
    RunDirs dirs;
    Harness h(kTwoOutputSpec);
    writeAll(dirs.in() / "a.csv", kGood);
    writeAll(dirs.root() / "victim", "keep me");
    fs::create_directories(dirs.out());
    fs::create_symlink(dirs.root() / "victim", dirs.out() / "a-all.csv");
    fs::create_hard_link(dirs.root() / "victim", dirs.out() / "a-flagged.csv");
    Config cfg = dirs.config();
    cfg.DeliverWhole = deliver_whole;
    auto res = h.runner->Run(cfg);
    ASSERT_OK(res);
    EXPECT_EQ(res->Failed(), 0);
    // This catches a write through either link, since both lead to the same file.
    EXPECT_EQ(readAll(dirs.root() / "victim"), "keep me");
    EXPECT_EQ(readAll(dirs.out() / "a-all.csv"), "id,Patient\n1,Ann\n2,Bob\n");
    EXPECT_EQ(readAll(dirs.out() / "a-flagged.csv"), "id,flag\n1,H\n");
    // The content check above follows links, so it alone could not tell a new file from a link
    // that is still there.
    EXPECT_FALSE(fs::is_symlink(dirs.out() / "a-all.csv"));
  }
}

TEST(RunTest, EmptyInputDirCreatesDirectoriesAndReturnsNothing) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  Config cfg = dirs.config();
  // Two missing parents, "deep" and "er", check that the whole chain is created.
  cfg.OutputDir = (dirs.root() / "deep" / "er" / "out").string();
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  EXPECT_TRUE(res->Records.empty());
  EXPECT_EQ(res->Unrouted, 0);
  for (const fs::path& d : {fs::path(cfg.OutputDir), dirs.archive(), dirs.error()}) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the expected mode is 0755, with 077 it is 0700.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask) << d;
  }
  // The log gets one line per record, so a run without files writes nothing, not even a header.
  EXPECT_EQ(h.log_text.str(), "");
}

TEST(RunTest, ListsRegularEntriesInByteOrderAndLeavesOthersAlone) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "b.csv", kGood);
  // Upper case sorts before lower case by byte value, so "A.csv" comes before "b.csv" although it
  // is written second.
  writeAll(dirs.in() / "A.csv", kGood);
  writeAll(dirs.in() / ".hidden.csv", kGood);
  fs::create_directory(dirs.in() / "sub");
  writeAll(dirs.in() / "sub" / "c.csv", kGood);
  // Real directories and dot files are passed over, but a link to a directory is taken as an
  // entry. It then fails when read and goes to the error directory.
  fs::create_directory_symlink(dirs.in() / "sub", dirs.in() / "linkdir");

  Config cfg = dirs.config();
  cfg.Workers = 1;  // with one worker the run log follows list order
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  EXPECT_EQ(summaries(*res),
            (std::vector<std::string>{"A.csv|all|ok|A-all.csv", "A.csv|flagged|ok|A-flagged.csv",
                                      "b.csv|all|ok|b-all.csv", "b.csv|flagged|ok|b-flagged.csv",
                                      "linkdir||failed|"}));
  EXPECT_EQ(res->Records.back().Error,
            "reading input: read " + (dirs.in() / "linkdir").string() + ": is a directory");
  auto lines = h.logLines();
  // Two good files with two outputs make four lines, and the failed link adds one.
  ASSERT_EQ(lines.size(), 5u);
  // rfind with position 0 matches only at the start of the line, so this also fixes input_file as
  // the first key.
  EXPECT_EQ(lines[0].rfind(R"({"input_file":"A.csv")", 0), 0u);
  EXPECT_EQ(lines[4].rfind(R"({"input_file":"linkdir")", 0), 0u);
  // The run's own claims directory stays in the input directory. Its leading dot keeps it out of
  // the listing, like ".hidden.csv".
  EXPECT_EQ(names(dirs.in()), (std::vector<std::string>{".corvane-claims", ".hidden.csv", "sub"}));
  EXPECT_EQ(names(dirs.in() / "sub"), (std::vector<std::string>{"c.csv"}));
  EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{"A.csv", "b.csv"}));
  EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"linkdir"}));
  // The link itself was moved, not what it points to, which is why "sub" still holds c.csv above.
  EXPECT_TRUE(fs::is_symlink(dirs.error() / "linkdir"));
}

TEST(RunTest, SpecialFilesFailWithoutBlockingTheirWorker) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  // Opening a pipe for reading normally waits for a writer. None comes here, so a plain open would
  // hang the worker and the test with it.
  ASSERT_EQ(::mkfifo((dirs.in() / "pipe.csv").c_str(), 0644), 0);
  // The type check has to look at the target of the link: /dev/null is a device, and reading it
  // would otherwise pass as an empty file.
  fs::create_symlink("/dev/null", dirs.in() / "null.csv");
  writeAll(dirs.in() / "z.csv", kGood);
  auto res = h.runner->Run(dirs.config());
  ASSERT_OK(res);
  // One record each for null.csv and pipe.csv, then two for z.csv.
  ASSERT_EQ(res->Records.size(), 4u);
  EXPECT_EQ(res->Records[0].Error,
            "reading input: open " + (dirs.in() / "null.csv").string() + ": not a regular file");
  EXPECT_EQ(res->Records[1].Error,
            "reading input: open " + (dirs.in() / "pipe.csv").string() + ": not a regular file");
  EXPECT_EQ(res->Records[2].Status, runlog::Status::kOk);
  EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"null.csv", "pipe.csv"}));
}

TEST(RunTest, FailingFileDoesNotStopTheOthersAndResultIsSorted) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "1.csv", kGood);
  writeAll(dirs.in() / "2.csv", kBad);
  writeAll(dirs.in() / "3.csv", "id,name,flag\n9,Cy,L\n");
  // Zero and negative counts must still get the work done, and 1 << 62 must not be taken literally
  // as a number of threads to start. The records have to be the same for every count.
  for (std::int64_t workers :
       {std::int64_t{0}, std::int64_t{-5}, std::int64_t{3}, std::int64_t{1} << 62}) {
    Config cfg = dirs.config();
    cfg.Workers = workers;
    auto res = h.runner->Run(cfg);
    ASSERT_OK(res);
    EXPECT_EQ(summaries(*res),
              (std::vector<std::string>{"1.csv|all|ok|1-all.csv", "1.csv|flagged|ok|1-flagged.csv",
                                        "2.csv||failed|", "3.csv|all|ok|3-all.csv",
                                        "3.csv|flagged|ok|3-flagged.csv"}))
        << "workers " << workers;
    EXPECT_EQ(res->Failed(), 1);
    // A record counts as unrouted only if no output takes it. Bob and Cy miss "flagged" but are in
    // "all".
    EXPECT_EQ(res->Unrouted, 0);
    EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{"1.csv", "3.csv"}));
    EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"2.csv"}));
    // Put the originals back for the next pool size.
    for (const char* f : {"1.csv", "3.csv"}) fs::rename(dirs.archive() / f, dirs.in() / f);
    // With the archive and error directories emptied, the next pass finds no name clash and its
    // originals keep their plain names. The outputs stay, so later passes also show that a file
    // from an earlier run may be replaced.
    fs::rename(dirs.error() / "2.csv", dirs.in() / "2.csv");
  }
  EXPECT_EQ(readAll(dirs.out() / "1-all.csv"), "id,Patient\n1,Ann\n2,Bob\n");
  EXPECT_EQ(readAll(dirs.out() / "1-flagged.csv"), "id,flag\n1,H\n");
}

// Reads CSV, but runs out of memory on an input that begins "alloc" (an allocation fails) or
// "length" (a record's values outgrow their 4 GiB), registered as format "hungry".
class HungryReader final : public format::Reader {
 public:
  std::string_view Format() const override { return "hungry"; }
  // The schema is ignored, since the behaviour depends on the input alone.
  std::shared_ptr<const format::Reader> Configured(const model::Schema&) const override {
    return std::make_shared<HungryReader>();
  }
  // Throws instead of returning a failed Result, because that is how running out of memory reaches
  // the runner. Other input goes to the CSV reader unchanged.
  util::Result<format::ReadSummary> Read(std::string_view input,
                                         format::RecordHandler& each) const override {
    if (input.starts_with("alloc")) throw std::bad_alloc();
    if (input.starts_with("length")) throw std::length_error("record values exceed 4 GiB");
    return csv_->Read(input, each);
  }

 private:
  // The shared pointer keeps the reader alive after the temporary registry is gone.
  std::shared_ptr<const format::Reader> csv_ = *format::DefaultRegistry().Reader("csv");
};

TEST(RunTest, MemoryRunningOutFailsThatFileAloneAndTheRunGoesOn) {
  RunDirs dirs;
  format::Registry formats = format::DefaultRegistry();
  // Added to the default formats, so the csv writer that the spec's target needs is still there.
  formats.RegisterReader(std::make_shared<HungryReader>());
  Harness h(R"({"id":"s","version":"1","source":{"format":"hungry"},
    "outputs":[{"name":"all","target":{"format":"csv","columns":[{"name":"id"}]}}]})",
            std::move(formats));
  writeAll(dirs.in() / "1.csv", kGood);
  writeAll(dirs.in() / "2.csv", "alloc\n");
  writeAll(dirs.in() / "3.csv", "length\n");
  writeAll(dirs.in() / "4.csv", kGood);
  // With one worker, 4.csv is handled only if that worker survives both exceptions. With three,
  // the failures can overlap with other files.
  for (std::int64_t workers : {1, 3}) {
    SCOPED_TRACE(workers);
    Config cfg = dirs.config();
    cfg.Workers = workers;
    auto res = h.runner->Run(cfg);
    ASSERT_OK(res);
    EXPECT_EQ(summaries(*res),
              (std::vector<std::string>{"1.csv|all|ok|1-all.csv", "2.csv||failed|", "3.csv||failed|",
                                        "4.csv|all|ok|4-all.csv"}));
    EXPECT_EQ(res->Records[1].Error,
              "out of memory: the file needs more memory than this run could get");
    // The text of a length_error is added in brackets. A bad_alloc carries nothing useful, so its
    // message ends without them.
    EXPECT_EQ(res->Records[2].Error,
              "out of memory: the file needs more memory than this run could get (record values "
              "exceed 4 GiB)");
    EXPECT_EQ(res->Records[1].ErrorFile, "2.csv");
    EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"2.csv", "3.csv"}));
    EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{"1.csv", "4.csv"}));
    for (const char* f : {"1.csv", "4.csv"}) fs::rename(dirs.archive() / f, dirs.in() / f);
    for (const char* f : {"2.csv", "3.csv"}) fs::rename(dirs.error() / f, dirs.in() / f);
    // Without the old outputs, the second pass has to write its own.
    fs::remove_all(dirs.out());
  }
}

// A file over the source's input bound fails before it is read, alone: its original goes to the
// error directory and the next file converts. Without the key the same file converts.
TEST(RunTest, InputOverMaxInputBytesFailsThatFileAlone) {
  const std::string big = "id,name,flag\n1,Ann,H\n2,Bob,N\n";  // 29 bytes
  // The extra keys are placed right after the format value inside "source", so they must be empty
  // or start with a comma.
  const auto spec = [](const std::string& keys) {
    return R"({"id":"s","version":"1","source":{"format":"csv")" + keys + R"(},
      "outputs":[{"name":"all","target":{"format":"csv","columns":[{"name":"id"}]}}]})";
  };
  // The bound of 28 is one byte below the size of 1.csv, while 2.csv has 21 bytes and fits.
  for (const std::string keys : {R"(, "maxInputBytes": 28)", ""}) {
    SCOPED_TRACE(keys);
    RunDirs dirs;
    Harness h(spec(keys));
    writeAll(dirs.in() / "1.csv", big);
    writeAll(dirs.in() / "2.csv", "id,name,flag\n1,Ann,H\n");
    auto res = h.runner->Run(dirs.config());
    ASSERT_OK(res);
    if (keys.empty()) {
      EXPECT_EQ(res->Failed(), 0);
      continue;
    }
    EXPECT_EQ(summaries(*res),
              (std::vector<std::string>{"1.csv||failed|", "2.csv|all|ok|2-all.csv"}));
    EXPECT_EQ(res->Records[0].Error, "reading input: " + (dirs.in() / "1.csv").string() +
                                         " is 29 bytes, more than the 28 bytes this run can hold");
    EXPECT_EQ(names(dirs.error()), std::vector<std::string>{"1.csv"});
    // The original arrives whole, although the run refused to read it.
    EXPECT_EQ(readAll(dirs.error() / "1.csv"), big);
    EXPECT_EQ(names(dirs.archive()), std::vector<std::string>{"2.csv"});
  }
}

TEST(RunTest, UnroutedCountsOnlyFilesThatSucceeded) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[{"name":"h","filter":{"field":"flag","op":"eq","value":"H"},
                "target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  writeAll(dirs.in() / "a.csv", kGood);                           // Bob is unrouted
  writeAll(dirs.in() / "b.csv", "id,name,flag\n3,C,N\n4,D,N\n");  // two unrouted
  writeAll(dirs.in() / "c.csv", kBad);
  auto res = h.runner->Run(dirs.config());
  ASSERT_OK(res);
  // One from a.csv and two from b.csv. The failed c.csv adds nothing.
  EXPECT_EQ(res->Unrouted, 3);
}

TEST(RunTest, OutputNameClashFailsTheLaterFileAndKeepsTheEarlierOutput) {
  RunDirs dirs;
  Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  writeAll(dirs.in() / "a b.csv", "id\n1\n");
  writeAll(dirs.in() / "a-b.csv", "id\n2\n");
  Config cfg = dirs.config();
  // A second worker could reach "a-b.csv" first and reverse which file fails.
  cfg.Workers = 1;
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  ASSERT_EQ(res->Records.size(), 2u);
  // "a b.csv" sorts first (a blank is below a hyphen) and so is handed out first.
  EXPECT_EQ(summary(res->Records[0]), "a b.csv|o|ok|a-b-o.csv");
  // The whole file fails, so the record names no output. Only the error text says which one
  // clashed.
  EXPECT_EQ(summary(res->Records[1]), "a-b.csv||failed|");
  EXPECT_EQ(res->Records[1].Error,
            "output \"o\": file name \"a-b-o.csv\" was already written in this run for input "
            "\"a b.csv\"");
  EXPECT_EQ(readAll(dirs.out() / "a-b-o.csv"), "id\n1\n");
  EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"a-b.csv"}));

  // Two outputs of one input that sanitize alike.
  RunDirs dirs2;
  Harness h2(R"({"id":"s","version":"1","source":{"format":"csv"},
    "outputs":[{"name":"x y","target":{"format":"csv","columns":[{"name":"id"}]}},
               {"name":"x/y","target":{"format":"csv","columns":[{"name":"id"}]}}]})");
  writeAll(dirs2.in() / "r.csv", "id\n1\n");
  res = h2.runner->Run(dirs2.config());
  ASSERT_OK(res);
  // One record for the file, not one per output.
  ASSERT_EQ(res->Records.size(), 1u);
  EXPECT_EQ(res->Records[0].Error,
            "output \"x/y\": file name \"r-x-y.csv\" is also the name of output \"x y\" of this "
            "file");
  // The clash is found before "x y" is saved, so the file leaves no partial set of outputs.
  EXPECT_TRUE(names(dirs2.out()).empty());
}

TEST(RunTest, OutputsNeverReplaceOriginalsSavedBesideThem) {
  // Outputs saved in the input directory, or in the archive directory: either way the output
  // "a-o.csv" of a.csv would replace the original a-o.csv.
  for (const bool into_archive : {false, true}) {
    SCOPED_TRACE(into_archive ? "output dir is the archive dir" : "output dir is the input dir");
    RunDirs dirs;
    Harness h(R"({"id":"s","version":"1","source":{"format":"csv"},
      "outputs":[{"name":"o","target":{"format":"csv","columns":[{"name":"id"}]}}]})");
    writeAll(dirs.in() / "a.csv", "id\n1\n");
    writeAll(dirs.in() / "a-o.csv", "id\n2\n");
    Config cfg = dirs.config();
    // The "/." spells the input directory differently, so comparing the configured paths as text
    // would not notice that they are the same place.
    cfg.OutputDir = into_archive ? dirs.archive().string() : dirs.in().string() + "/.";
    auto res = h.runner->Run(cfg);
    ASSERT_OK(res);
    // "a-o.csv" sorts before "a.csv" because a hyphen is below a dot. Its own output "a-o-o.csv"
    // matches no input name and is saved.
    EXPECT_EQ(summaries(*res),
              (std::vector<std::string>{"a-o.csv|o|ok|a-o-o.csv", "a.csv||failed|"}));
    EXPECT_EQ(res->Records[1].Error,
              "output \"o\": file name \"a-o.csv\" is the name of an input file of this run");
    // Had the output of a.csv replaced this file, it would read "id\n1\n".
    EXPECT_EQ(readAll(dirs.archive() / "a-o.csv"), "id\n2\n");
    EXPECT_EQ(readAll(dirs.error() / "a.csv"), "id\n1\n");
  }
}

TEST(RunTest, ConcurrentEightWorkersOverTwoThousandFilesLoseNothing) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    // Every tenth file fails to parse; long names make long run-log lines.
    writeAll(dirs.in() / (std::string(80, 'n') + std::to_string(i) + ".csv"),
             i % 10 == 0 ? kBad : kGood);
  }
  Config cfg = dirs.config();
  cfg.Workers = 8;
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  // Of 2000 files, 200 fail with one record each and 1800 succeed with two, 3800 in all.
  EXPECT_EQ(res->Records.size(), 200u + 1800u * 2);
  EXPECT_EQ(res->Failed(), 200);
  EXPECT_EQ(names(dirs.archive()).size(), 1800u);
  EXPECT_EQ(names(dirs.error()).size(), 200u);
  EXPECT_EQ(names(dirs.in()), std::vector<std::string>{".corvane-claims"});
  // Claims on individual files are gone after the run. Only the lock file remains.
  EXPECT_EQ(names(dirs.in() / ".corvane-claims"), std::vector<std::string>{"names.lock"});
  EXPECT_EQ(names(dirs.out()).size(), 3600u);

  // Every run-log line is whole and each record appears exactly once.
  std::multiset<std::string> want;
  for (const auto& r : res->Records) want.insert(*runlog::Marshal(r));
  std::multiset<std::string> got;
  // logLines drops the line ends that Marshal includes, so they are added back. Multisets are used
  // because workers log in no fixed order and a repeated line must still count as a difference.
  for (const auto& line : h.logLines()) got.insert(line + "\n");
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace corvane::runner

namespace corvane::runner {
namespace {

// Day one's originals are in the archive and error directories when day two's files of the same
// names arrive: both days' originals are kept, and the records name where day two's went.
TEST(HotFolderRunTest, ArchiveAndErrorNameClashesAcrossRunsKeepBothOriginals) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  for (const char* day : {"1", "2"}) {
    // The day goes into the content so the two originals can be told apart. In bad.csv it lands
    // inside the open quote, so the file still fails.
    writeAll(dirs.in() / "results.csv", std::string(kGood) + "9,Day" + day + ",N\n");
    writeAll(dirs.in() / "bad.csv", std::string(kBad) + day);
    auto res = h.runner->Run(dirs.config());
    ASSERT_OK(res);
    ASSERT_EQ(summaries(*res),
              (std::vector<std::string>{"bad.csv||failed|", "results.csv|all|ok|results-all.csv",
                                        "results.csv|flagged|ok|results-flagged.csv"}));
    // The number goes before the extension. Only originals get one: the outputs keep the same
    // names on both days, so day two's replace day one's.
    const std::string archived = std::string(day) == "1" ? "results.csv" : "results (2).csv";
    EXPECT_EQ(res->Records[0].ErrorFile, std::string(day) == "1" ? "bad.csv" : "bad (2).csv");
    EXPECT_EQ(res->Records[1].ArchiveFile, archived);
    EXPECT_EQ(readAll(dirs.archive() / archived), std::string(kGood) + "9,Day" + day + ",N\n");
  }
  // A blank sorts before a dot, so the numbered name comes first.
  EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{"results (2).csv", "results.csv"}));
  EXPECT_EQ(names(dirs.error()), (std::vector<std::string>{"bad (2).csv", "bad.csv"}));
  const std::vector<std::string> lines = h.logLines();
  // The harness keeps one log for both runs. Day two's file has two ok records, and both carry the
  // new name.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find(R"("archive_file":"results (2).csv")") != std::string::npos;
                          }),
            2);
  // Four ok records were logged but only two have the key: it is left out when the original kept
  // its name, although the record in memory has ArchiveFile set on day one too.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("archive_file") != std::string::npos;
                          }),
            2);
}

TEST(HotFolderRunTest, FilesHeldElsewhereOrGoneAreSkippedWithoutARecord) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "held.csv", kGood);
  writeAll(dirs.in() / "free.csv", kGood);
  auto other_process = ClaimDir::Open(dirs.in());
  ASSERT_OK(other_process);
  // The claim must stay in scope until the run is over, or held.csv could be taken.
  auto held = other_process->TryClaim("held.csv");
  ASSERT_OK(held);
  // Two layers: the Result says whether the attempt worked, the optional inside it whether the
  // claim was obtained.
  ASSERT_TRUE(held->has_value());
  Config cfg = dirs.config();
  // Naming the files is what lets gone.csv reach the run, since a listing would not find it.
  cfg.Files = {(dirs.in() / "free.csv").string(), (dirs.in() / "held.csv").string(),
               (dirs.in() / "gone.csv").string()};
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  EXPECT_EQ(summaries(*res), (std::vector<std::string>{"free.csv|all|ok|free-all.csv",
                                                       "free.csv|flagged|ok|free-flagged.csv"}));
  EXPECT_EQ(readAll(dirs.in() / "held.csv"), kGood);
  EXPECT_TRUE(names(dirs.error()).empty());
}

TEST(HotFolderRunTest, AStoppedRunHandsOutNoFurtherFiles) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) writeAll(dirs.in() / fmt::format("f{:03}.csv", i), kGood);
  std::atomic<bool> stop{false};
  Progress progress;
  Config cfg = dirs.config();
  cfg.Workers = 2;
  cfg.Stop = &stop;
  cfg.Progress = &progress;
  // Waits for five finished files so that the stop arrives in the middle of the run, with most of
  // the 400 still to go.
  std::thread stopper([&] {
    while (progress.done < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
  });
  auto res = h.runner->Run(cfg);
  // Joined before the assertion below, which returns from the test on failure. Destroying a thread
  // that is still joinable would end the process.
  stopper.join();
  ASSERT_OK(res);
  EXPECT_EQ(progress.total, kFiles);
  EXPECT_EQ(progress.failed, 0);
  // Every file here is good and gives two records, so half the records is the number of files.
  const std::int64_t handled = static_cast<std::int64_t>(res->Records.size()) / 2;
  EXPECT_EQ(progress.done, handled);
  EXPECT_GE(handled, 5);
  EXPECT_LT(handled, kFiles);
  // Files a worker had already taken are finished, so handled and not started add up to the total
  // with none lost in between.
  EXPECT_EQ(res->NotStarted, kFiles - handled);
  // The extra one is the claims directory.
  EXPECT_EQ(static_cast<std::int64_t>(names(dirs.in()).size()), 1 + res->NotStarted);
  EXPECT_EQ(static_cast<std::int64_t>(names(dirs.archive()).size()), handled);

  // Stopped before the start: nothing is handed out.
  stop = true;
  auto none = h.runner->Run(cfg);
  ASSERT_OK(none);
  EXPECT_TRUE(none->Records.empty());
  // The second run counts the files the first one left, as the archived ones are no longer in the
  // input directory.
  EXPECT_EQ(none->NotStarted, kFiles - handled);
}

}  // namespace
}  // namespace corvane::runner
