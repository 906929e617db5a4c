#pragma once
// A zone of a test's own: the files it names are written into a fresh folder and built with the
// zone tool into "patch_common_mp.ff" there, which an engine loads with common_mp. Test
// targets that use it define Q7_ZONETOOL and Q7_ZONE_PRIVATE_KEY.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace q7test {

// files: name in the folder and text; listing: the zone's source list. The zone's path, or ""
// when the zone tool failed (its output is in zonetool.txt beside it).
inline std::string BuildPatchZone(const std::filesystem::path& dir,
                                  const std::vector<std::pair<std::string, std::string>>& files,
                                  const std::string& listing) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& f : files) std::ofstream(dir / f.first) << f.second;
  std::ofstream(dir / "patch_common_mp.txt") << listing;
  const std::string zone = (dir / "patch_common_mp.ff").string();
  const std::string command = std::string(Q7_ZONETOOL) + " build " + (dir / "patch_common_mp.txt").string() + " -o " +
                              zone + " --key " + Q7_ZONE_PRIVATE_KEY + " > " + (dir / "zonetool.txt").string() +
                              " 2>&1";
  return std::system(command.c_str()) == 0 ? zone : std::string();
}

}  // namespace q7test
