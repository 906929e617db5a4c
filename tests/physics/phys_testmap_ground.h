#pragma once
// The test map's room as zonetool's brush list describes it (content/zones/src/maps/mp_testmap):
// its boxes, and its brushes cut by planes that contain the y axis (the ramp), each as a convex
// prism of contents 1, for physics worlds that stand on the map the game plays.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "physics/kestrel/wq_polytope_data.h"

// A polygon in the x-z plane cut by a x + c z <= d.
inline std::vector<std::pair<float, float>> PhysTestMap_ClipXZ(const std::vector<std::pair<float, float>>& in,
                                                               float a, float c, float d) {
  std::vector<std::pair<float, float>> out;
  for (size_t i = 0; i < in.size(); i++) {
    const auto p = in[i], q = in[(i + 1) % in.size()];
    const float dp = a * p.first + c * p.second - d, dq = a * q.first + c * q.second - d;
    if (dp <= 0.0f) out.push_back(p);
    if ((dp < 0.0f) != (dq < 0.0f) && dp != 0.0f && dq != 0.0f) {
      const float t = dp / (dp - dq);
      out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
    }
  }
  return out;
}

// Appends the room's pieces, each initialised (the caller destroys them); false when the brush
// list cannot be read or has a plane this reading does not take.
inline bool PhysTestMap_LoadGround(const std::string& sourceDir, std::vector<wqPolytopeData>* ground) {
  std::ifstream in(sourceDir + "/content/zones/src/maps/mp_testmap/mp_testmap.map");
  if (!in.good()) return false;
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  for (size_t i = 0; i < lines.size(); i++) {
    std::istringstream words(lines[i]);
    std::string kind, material;
    float b[6];
    words >> kind;
    if (kind != "box" && kind != "brush") continue;
    words >> material >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5];
    std::vector<std::pair<float, float>> polygon = {{b[0], b[2]}, {b[3], b[2]}, {b[3], b[5]}, {b[0], b[5]}};
    for (; i + 1 < lines.size() && lines[i + 1].rfind("side", 0) == 0; i++) {
      std::istringstream side(lines[i + 1]);
      float a, by, c, d;
      side >> kind >> a >> by >> c >> d;
      if (by != 0.0f) return false;
      polygon = PhysTestMap_ClipXZ(polygon, a, c, d);
    }
    ground->emplace_back();
    wqPolytopeData_Init(&ground->back());
    std::vector<wqVector> points;
    for (const auto& p : polygon) points.push_back(wqVec(p.first, b[1], p.second));
    // Wound about +y for the prism.
    const wqVector e0 = points[1] - points[0], e1 = points[2] - points[1];
    if (wqVec_Cross(e0, e1).y < 0.0f) std::reverse(points.begin(), points.end());
    wqPolytopeData_MakePrism(&ground->back(), points.data(), static_cast<uint8_t>(points.size()), wqVec(0, 1, 0),
                             b[4] - b[1]);
    ground->back().tag = 1;
  }
  return true;
}
