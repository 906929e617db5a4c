#pragma once
// Subdivision surfaces as their author writes them: a closed or open quad mesh, refined offline
// by Catmull-Clark into the per-level tables the renderer's compute passes read. Every level
// refines the whole mesh of the level before it (the base mesh for level 0); its output block
// holds, in order, one face point per input quad, one edge point per input edge and one vertex
// point per input vertex, and its quads become two triangles each of the level's face indices.
//
//   {"levels": 3,                                     1 to 4 refinement levels
//    "surfaces": [{"positions": [[x, y, z], ...],
//                  "quads": [[a, b, c, d], ...],      corners in the winding the faces are seen in
//                  "color": [r, g, b, a]}, ...]}      0 to 255, white if left out
//
// A manifest names such a source by its ending ".subdiv.json" after "xmodelsurfs".
//
// Tables (all indices u16; "input" is the level's input block, "output" its output block):
// - face points: 8 bytes per point, the four input corners of the quad (the point is their mean);
// - edge points: 8 bytes per point, the two input end points and the output face points of the
//   two quads beside the edge, the second 0xFFFF on a boundary edge (then the midpoint);
// - vertex points: one u32 byte offset per point from the table's start, then per point
//   {vertex, n} and n pairs {neighbour (input), face point (output)} for an inner vertex, whose
//   point is (mean face point + mean neighbour + (n - 2) x vertex) / n; a boundary vertex has
//   n = 0x8000 | 2, its two boundary neighbours and 0xFFFF faces, and the point
//   (neighbour 0 + 6 x vertex + neighbour 1) / 8; a corner (a boundary vertex of one quad) has
//   n = 0x8000 and stays where it is.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zonetool_json.h"

constexpr int ZONE_SUBDIV_MAX_LEVELS = 4;
constexpr uint16_t ZONE_SUBDIV_NONE = 0xFFFF;
constexpr uint16_t ZONE_SUBDIV_BOUNDARY = 0x8000;

struct ZoneSubdivMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<uint32_t, 4>> quads;
};

struct ZoneSubdivLevel {
  uint32_t inputCount = 0;  // vertices of the input block
  uint32_t outputStart = 0;  // vertices from the start of the surface's cache
  uint32_t facePointCount = 0, edgePointCount = 0, vertexPointCount = 0;
  std::vector<uint16_t> facePoints;    // 4 per point
  std::vector<uint16_t> edgePoints;    // 4 per point
  std::vector<uint8_t> vertexPoints;   // offsets, then records
  std::vector<uint16_t> faceIndices;   // 6 per output quad
  std::vector<std::array<uint32_t, 4>> outputQuads;  // the next level's input mesh
  uint32_t OutputCount() const { return facePointCount + edgePointCount + vertexPointCount; }
};

// The tables of `levels` refinements of the base mesh; false with *error set on a mesh that is
// not a manifold of quads (an index past the positions, a repeated corner, an edge of more than
// two quads or of two quads that run it the same way, a vertex of no quad or of more than one
// boundary fan) or whose blocks pass 16-bit indices.
bool ZoneSubdiv_BuildLevels(const ZoneSubdivMesh& base, int levels, std::vector<ZoneSubdivLevel>* out,
                            std::string* error);
// One level's output block from its input block, as the compute passes make it.
std::vector<std::array<float, 3>> ZoneSubdiv_EvaluateLevel(const ZoneSubdivLevel& level,
                                                           const std::vector<std::array<float, 3>>& input);

bool ZoneSubdiv_IsSubdivSource(const std::string& source);
// The generic record source of the surfaces (what ZoneSubdiv_AddSubdivSurfs builds from); empty
// with *error set, naming the surface at fault.
std::string ZoneSubdiv_SurfsSource(const std::string& text, std::string* error);
bool ZoneSubdiv_AddSubdivSurfs(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                               std::vector<ZoneWriteAsset>* assets);
