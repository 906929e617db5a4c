#pragma once
// Zone files as a user builds them: manifests written to a temporary folder, made into signed
// zones by the zonetool executable, and read by the database thread through a back-end that
// serves that folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder_filesys.h"
#include "support/test_dir.h"

namespace zonefiles {

namespace fs = std::filesystem;

inline const std::string kTool = std::string(Q7_GAME_DIR) + "/../zonetool";
inline const std::string kPrivateKey = std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/zone_signing_private.der";

// A temporary folder of sources, manifests and the zones built from them.
class ZoneFolder {
 public:
  ZoneFolder() {
    dir = TestScratchDir("q7_zones_");
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
  }
  ~ZoneFolder() { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  }

  // Each line "<type> <name>" of the asset list gets a source file of its own text.
  void WriteManifest(const std::string& zone, const std::vector<std::string>& assets) const {
    std::string manifest;
    for (const std::string& line : assets) {
      std::istringstream words(line);
      std::string type, name, source;
      words >> type >> name >> source;
      if (source.empty()) {
        source = "src/" + zone + "_" + std::to_string(manifest.size()) + ".txt";
        Write(source, type == "stringtable" ? "id,name\n1," + name + "\n" : name + " text\n");
      }
      manifest += type + " " + name + " " + source + "\n";
    }
    Write(zone + ".txt", manifest);
  }

  // The tool's exit status, its output in out.
  int Run(const std::string& args, std::string* out) const {
    const std::string log = (dir / "zonetool.log").string();
    const int status = std::system((kTool + " " + args + " > " + log + " 2>&1").c_str());
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    if (out) *out = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Build(const std::string& zone) const {
    std::string out;
    ASSERT_EQ(Run("build " + (dir / (zone + ".txt")).string() + " -o " + (dir / (zone + ".ff")).string() + " --key " +
                      kPrivateKey,
                  &out),
              0)
        << out;
  }

  void BuildTransient(const std::string& manifest, const std::string& list) const {
    std::string out;
    ASSERT_EQ(Run("transient " + (dir / manifest).string() + " -o " + dir.string() + " --list " + (dir / list).string() +
                      " --key " + kPrivateKey,
                  &out),
              0)
        << out;
  }

  fs::path dir;
};

}  // namespace zonefiles
