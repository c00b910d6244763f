// A temporary folder of the running test's own: under the system's temporary directory, named
// after what it is for, the process and the test (a parameterised test's "/" made "-"), emptied
// when it is made and removed with all it holds when it goes. Make it while the test runs (a
// fixture's member or SetUp), so that the test's name is known.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace zanfly::testing {

class TestFolder {
 public:
  explicit TestFolder(const std::string& purpose) {
    std::string name = "zanfly-" + purpose + "-" + std::to_string(::getpid());
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      name += std::string("-") + test->test_suite_name() + "-" + test->name();
    }
    std::replace(name.begin(), name.end(), '/', '-');
    path_ = std::filesystem::temp_directory_path() / name;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zanfly::testing
