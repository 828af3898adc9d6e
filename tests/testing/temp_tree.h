// A directory tree of one's own for a test that works on real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::testfiles {

// A fresh directory under the test temporary directory, named `prefix` plus the running test's
// suite and name, holding an empty in/. Removed when the tree goes away, even after a test took
// its permissions away.
class TempTree {
 public:
  explicit TempTree(std::string_view prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            (std::string(prefix) + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "in");
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The path `rel` inside the tree, as text.
  std::string path(std::string_view rel) const { return (root_ / rel).string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace corvane::testfiles
