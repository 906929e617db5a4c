#pragma once
// A zone of a test's own for the engine to load beside the build's: its files written into a
// folder, the zonetool manifest listing them, built and signed as the build's zones are.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace q7test {

// Writes the files (name and text) and the manifest into dir and builds <zone>.ff there; the
// zone's path, or "" when zonetool fails (its output is in dir/zonetool.txt).
inline std::string BuildTestZone(const std::filesystem::path& dir, const std::string& zone,
                                 const std::vector<std::pair<std::string, std::string>>& files,
                                 const std::string& manifest) {
  for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
  const std::filesystem::path list = dir / (zone + ".txt");
  std::ofstream(list) << manifest;
  const std::string out = (dir / (zone + ".ff")).string();
  const std::string command = std::string(Q7_ZONETOOL) + " build " + list.string() + " -o " + out + " --key " +
                              Q7_ZONE_PRIVATE_KEY + " > " + (dir / "zonetool.txt").string() + " 2>&1";
  return std::system(command.c_str()) == 0 ? out : "";
}

// The test map's script (maps/mp/mp_testmap): a notice of the text to everyone (the game
// message builtin, #408) every half second.
inline std::string NoticeEveryHalfSecondScript(const std::string& text) {
  return "file maps/mp/mp_testmap\nfunction #615\n  CheckParamsEnd\nagain:\n  PushString \"" + text +
         "\"\n  CallBuiltin1 #408\n  Pop\n  PushFloat 0.5\n  Wait\n  LoopBack again\n  End\n";
}

// The line (from 1) of a script source that first holds the text, as its line map numbers it; 0
// when none does.
inline int ScriptLineOf(const std::string& source, const std::string& text) {
  std::istringstream in(source);
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    if (line.find(text) != std::string::npos) return n;
  }
  return 0;
}

// A folder of the test's own below the temporary folder, emptied as the test starts and removed
// as it ends, for the zone the test builds.
class TestZoneFolder {
 public:
  explicit TestZoneFolder(const std::string& tag)
      : dir_(std::filesystem::temp_directory_path() / ("q7_" + tag + "_zone_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~TestZoneFolder() { std::filesystem::remove_all(dir_); }
  TestZoneFolder(const TestZoneFolder&) = delete;
  TestZoneFolder& operator=(const TestZoneFolder&) = delete;

  // The script as a map's (maps/mp/<map>, the test map's by default) in the zone
  // patch_common_mp, which the engine loads with common_mp; the zone's path, or "" when zonetool
  // fails.
  std::string BuildMapScriptZone(const std::string& script, const std::string& map = "mp_testmap") const {
    return BuildTestZone(dir_, "patch_common_mp", {{"map.gsa", script}}, "scriptfile maps/mp/" + map + " map.gsa\n");
  }
  // The project's LUI core with the script as the multiplayer menus' main file, in the zone ui_mp
  // that takes the build's place; the zone's path, or "" when the core is missing or zonetool
  // fails.
  std::string BuildMenuZone(const std::string& mainScript) const {
    std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
    const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
    if (coreText.empty()) return "";
    return BuildTestZone(dir_, "ui_mp", {{"LUI.lua", coreText}, {"main.lua", mainScript}},
                         "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
  }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace q7test
