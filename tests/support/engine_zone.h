#pragma once
// A zone of a test's own for the engine to load beside the build's: its files written into a
// folder, the zonetool manifest listing them, built and signed as the build's zones are.

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace q7test
