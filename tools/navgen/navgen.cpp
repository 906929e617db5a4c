// navgen: the path graph of a map from its brush list and a node-placement text.
//
//   navgen <map.map> <placement.txt> -o <paths.json> [--entities <nodes.ents>]
//
// writes the map's "aipaths" record source for zonetool, and with --entities the "node_"
// entries that the map's entity text must list, one per placed node, in node order.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "navgen_lib.h"

namespace {

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const char* mapPath = nullptr;
  const char* placementPath = nullptr;
  const char* outPath = nullptr;
  const char* entitiesPath = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      outPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--entities") && i + 1 < argc) {
      entitiesPath = argv[++i];
    } else if (!mapPath) {
      mapPath = argv[i];
    } else if (!placementPath) {
      placementPath = argv[i];
    } else {
      mapPath = nullptr;
      break;
    }
  }
  if (!mapPath || !placementPath || !outPath) {
    std::fprintf(stderr, "usage: navgen <map.map> <placement.txt> -o <paths.json> [--entities <nodes.ents>]\n");
    return 2;
  }
  std::string mapText, placementText, error;
  if (!ReadFile(mapPath, &mapText)) {
    std::fprintf(stderr, "navgen: cannot read '%s'\n", mapPath);
    return 1;
  }
  if (!ReadFile(placementPath, &placementText)) {
    std::fprintf(stderr, "navgen: cannot read '%s'\n", placementPath);
    return 1;
  }
  NavPlacement placement;
  NavGraph graph;
  if (!Navgen_LoadMap(mapText, &error)) {
    std::fprintf(stderr, "navgen: %s: %s\n", mapPath, error.c_str());
    return 1;
  }
  if (!Navgen_ParsePlacement(placementText, &placement, &error) || !Navgen_Build(placement, &graph, &error)) {
    std::fprintf(stderr, "navgen: %s: %s\n", placementPath, error.c_str());
    return 1;
  }
  if (!WriteFile(outPath, Navgen_WriteJson(graph))) {
    std::fprintf(stderr, "navgen: cannot write '%s'\n", outPath);
    return 1;
  }
  if (entitiesPath && !WriteFile(entitiesPath, Navgen_WriteEntities(graph))) {
    std::fprintf(stderr, "navgen: cannot write '%s'\n", entitiesPath);
    return 1;
  }
  std::printf("navgen: %zu nodes, %u zones\n", graph.nodes.size(), graph.zoneCount);
  return 0;
}
