#pragma once
// A test whose engine loads a zone of its own holding the test map's script.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/engine_zone.h"

namespace q7test {

// A test whose engine loads a zone of its own, patch_common_mp, that holds the test map's
// script; the zone is built in a folder of the test's and removed with it.
class MapScriptZoneTest : public ::testing::Test {
 protected:
  void BuildMapScriptZone(const std::string& tag, const char* script) {
    dir_ = std::filesystem::temp_directory_path() / ("q7_" + tag + "_zone_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    zone_ = BuildTestZone(dir_, "patch_common_mp", {{"map.gsa", script}}, "scriptfile maps/mp/mp_testmap map.gsa\n");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (dir_ / "zonetool.txt");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::string zone_;
};

}  // namespace q7test
