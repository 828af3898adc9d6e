/*
 * Tests the path and file helpers on a temporary tree: joining paths, writing, replacing and
 * reading whole files. Written files are read back and compared in full, and failures are compared
 * by their exact message, which names the operation, the path and the cause.
 */
#include "runner/fileio.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "runner/harness.h"
#include "testing/expect.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::names;
using testing::readAll;
using testing::RunDirs;
using testing::writeAll;

// A directory followed by .. cancels out, so in/../out becomes out, but a leading .. has nothing
// to cancel and stays. A result inside the current directory loses its dot, and the root does not
// gain a second slash.
TEST(JoinPathTest, CleansRedundantSeparatorsAndDots) {
  EXPECT_EQ(joinPath("in", "a.csv"), "in/a.csv");
  EXPECT_EQ(joinPath("in/", "a.csv"), "in/a.csv");
  EXPECT_EQ(joinPath("./in//x/.", "a.csv"), "in/x/a.csv");
  EXPECT_EQ(joinPath("/", "a.csv"), "/a.csv");
  EXPECT_EQ(joinPath("in/../out", "a.csv"), "out/a.csv");
  EXPECT_EQ(joinPath("/data/in", "a.csv"), "/data/in/a.csv");
  EXPECT_EQ(joinPath("in", "."), "in");
  EXPECT_EQ(joinPath(".", "a.csv"), "a.csv");
  EXPECT_EQ(joinPath("..", "a.csv"), "../a.csv");
  EXPECT_EQ(baseName("in/x/a.csv"), "a.csv");
  EXPECT_EQ(baseName("a.csv"), "a.csv");
}

TEST(WriteFileTest, FileThatCannotBeWrittenWholeIsRemoved) {
  RunDirs dirs;
  // This names out.csv beside out/, because RunDirs creates only in/ and the write needs an
  // existing parent.
  const std::string path = (dirs.out().string() + ".csv");
  // A file-size limit stands in for a full disk; it is set in a child so the tests keep theirs.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Growing a file past this limit fails with an error only because SIGXFSZ is ignored; by
    // default the signal would kill the child before writeFile could clean up.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 1 MiB is far over the 4096 bytes allowed, so the write must stop partway. The child hands
    // its verdict back as an exit status, since a failed expectation in it would not reach the
    // parent's results.
    auto st = writeFile(path, std::string(1 << 20, 'x'));
    ::_exit(!st && st.error().message() == "write " + path + ": file too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST(WriteFileTest, WritesEveryPieceInOrder) {
  RunDirs dirs;
  // More pieces than one system call takes, some empty, one large.
  std::vector<std::string> texts;
  // Multiples of 7 are empty, 429 of the 3000 pieces. Linux takes at most 1024 buffers in one
  // vectored write, so the list has to be split.
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
  texts[1500] = std::string(1 << 20, 'x');
  // The views point into texts, which must therefore stay unchanged until the write is done.
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  const std::string path = (dirs.out().string() + ".csv");
  ASSERT_OK(writeFile(path, pieces));
  EXPECT_EQ(readAll(path), whole);
}

TEST(ReplaceFileTest, ReplacesALinkPlantedUnderTheNameAndLeavesItsTargetAlone) {
  RunDirs dirs;
  fs::create_directories(dirs.out());
  using Save = util::Status (*)(const std::string&, std::span<const std::string_view>);
  const struct {
    const char* name;
    Save save;
  } saves[] = {{"replaceFile", replaceFile}, {"deliverFile", deliverFile}};
  const std::vector<std::string_view> pieces = {"new ", "output"};
  for (const auto& s : saves) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (hard ? " hard link" : " symbolic link"));
      const fs::path victim = dirs.root() / "victim.txt";
      const fs::path path = dirs.out() / "a.csv";
      writeAll(victim, "keep me");
      // Opening the path for writing would reach the victim's bytes through either kind of link,
      // so the save has to put a new file under the name.
      hard ? fs::create_hard_link(victim, path) : fs::create_symlink(victim, path);
      ASSERT_OK(s.save(path.string(), pieces));
      EXPECT_EQ(readAll(victim), "keep me");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(fs::hard_link_count(path), 1u);
      EXPECT_EQ(readAll(path), "new output");
      // Also shows that no temporary file is left beside the result.
      EXPECT_EQ(names(dirs.out()), std::vector<std::string>{"a.csv"});
      fs::remove(path);
      fs::remove(victim);
    }
  }
  // A directory under the name is neither removed nor written into.
  fs::create_directories(dirs.out() / "d.csv");
  const std::string dir = (dirs.out() / "d.csv").string();
  EXPECT_ERROR(replaceFile(dir, pieces), "open " + dir + ": is a directory");
}

TEST(ReadFileTest, ReadsWholeFilesAndRefusesOthers) {
  RunDirs dirs;
  writeAll(dirs.in() / "empty", "");
  // An empty file is a success with an empty string, distinct from the error for a missing one.
  auto empty = readFile((dirs.in() / "empty").string());
  ASSERT_OK(empty);
  EXPECT_EQ(*empty, "");
  const std::string missing = (dirs.in() / "missing").string();
  EXPECT_ERROR(readFile(missing), "open " + missing + ": no such file or directory");
}

}  // namespace
}  // namespace corvane::runner
