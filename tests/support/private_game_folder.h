#pragma once
// A game folder of a test's own for an engine process (EngineBuild::gameDir).

#include <unistd.h>

#include <filesystem>
#include <string>

namespace q7test {

// A game folder of the test's own: the build's zones, and a "main" whose files link to the
// build's, so that what the engine writes there stays in the test's folder.
class PrivateGameFolder {
 public:
  explicit PrivateGameFolder(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() / ("q7game_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "main");
    const std::filesystem::path build = Q7_GAME_DIR;
    std::filesystem::create_directory_symlink(build / "zone", dir_ / "zone");
    for (const auto& entry : std::filesystem::directory_iterator(build / "main")) {
      // The disk caches other engines left there: the engine writes them in place, through a link.
      if (entry.path().extension() == ".dcache") continue;
      std::filesystem::create_symlink(entry.path(), dir_ / "main" / entry.path().filename());
    }
  }
  ~PrivateGameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path Main() const { return dir_ / "main"; }
  std::string Dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace q7test
