#pragma once
// A scratch folder of the running test under the system's temporary folder. The process id is
// part of the name, so the same test run from two build trees at once never shares a folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path TestScratchDir(const std::string& prefix) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() /
         (prefix + test->test_suite_name() + "_" + test->name() + "_" + std::to_string(getpid()));
}
