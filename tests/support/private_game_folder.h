#pragma once
// A game folder of a test's own for an engine process (EngineBuild::gameDir), and the folder
// "main" of the build's staged files that every engine's folder gets.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace q7test {

// `to` becomes a real folder whose files link to the staged ones of the build's `main` (`from`,
// or a link to it): the files of content/main, its subfolders as real folders of their own. What
// an engine writes into main (its disk caches, screenshots, logs) is then written in `to`, and
// what an engine run in the build's own folder left in `from` is not the build's: no run sees it.
inline void LinkStagedMain(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::filesystem::path& staged = std::filesystem::path(Q7_SOURCE_DIR) / "content" /
                                                                 "main") {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path name = entry.path().filename();
    if (!fs::exists(staged / name)) continue;
    if (entry.is_directory()) {
      LinkStagedMain(entry.path(), to / name, staged / name);
    } else {
      fs::create_symlink(entry.path(), to / name);
    }
  }
}

// The private folders that exist now: an engine given one links its main whole, as the test reads
// what the engine writes there and puts files there beforehand.
inline std::vector<std::string>& PrivateGameFolders() {
  static std::vector<std::string> folders;
  return folders;
}
inline bool IsPrivateGameFolder(const std::string& dir) {
  const std::vector<std::string>& folders = PrivateGameFolders();
  return std::find(folders.begin(), folders.end(), std::filesystem::path(dir).lexically_normal().string()) !=
         folders.end();
}

// A game folder of the test's own: the build's zones, and a "main" whose files link to the
// build's, so that what the engine writes there stays in the test's folder.
class PrivateGameFolder {
 public:
  explicit PrivateGameFolder(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() / ("q7game_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir_);
    const std::filesystem::path build = Q7_GAME_DIR;
    LinkStagedMain(build / "main", dir_ / "main");
    std::filesystem::create_directory_symlink(build / "zone", dir_ / "zone");
    PrivateGameFolders().push_back(dir_.lexically_normal().string());
  }
  ~PrivateGameFolder() {
    std::vector<std::string>& folders = PrivateGameFolders();
    folders.erase(std::remove(folders.begin(), folders.end(), dir_.lexically_normal().string()), folders.end());
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PrivateGameFolder(const PrivateGameFolder&) = delete;
  PrivateGameFolder& operator=(const PrivateGameFolder&) = delete;
  std::filesystem::path Main() const { return dir_ / "main"; }
  std::string Dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace q7test
