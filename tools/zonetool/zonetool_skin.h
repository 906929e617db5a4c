#pragma once
// Skinned model surfaces as their author writes them: vertices with their bone weights, and
// triangles. The tool orders the vertices by how many bones blend each (1 to 8), writes the
// surfaces' packed 32-byte vertices, the processor's bone-influence table and the GPU's
// per-vertex influence records, and the bone sets of each surface and of the whole level.
//
//   {"bones": 4,                        the model's bone count: every weight names one below it
//    "surfaces": [{
//      "vertices": [{"position": [x, y, z],
//                    "normal": [x, y, z], "tangent": [x, y, z],     unit vectors (made so)
//                    "color": [r, g, b, a],                          0 to 255, white if left out
//                    "uv": [u, v],
//                    "weights": [[bone, weight], ...]}, ...],      1 to 8 bones, weights > 0
//      "triangles": [[a, b, c], ...],                                 indices into "vertices"
//      "blendShapes": [{"deltas": [{"vertex": i, "position": [dx, dy, dz],
//                                   "normal": [..], "tangent": [..],  added, each within -1..1
//                                   "scale": s}, ...]}, ...]}, ...]}  times the binormal scale
//
// Weights are scaled to a sum of 1; the heaviest bone comes first and takes what the others
// leave, each other weight stored in 65536ths. A surface's blend shapes take the model's weights from the model's first (the model's count
// of them, u16 at 590 of its record, is given with the model); a shape moves each vertex once.
// A manifest names such a source by its ending
// ".skin.json" after "xmodelsurfs".

#include <string>
#include <vector>

#include "zonetool_json.h"

bool ZoneSkin_IsSkinnedSource(const std::string& source);
// The "xmodelsurfs" asset of the skinned surfaces; false with builder->error set, naming the
// surface and vertex at fault.
bool ZoneSkin_AddSkinnedSurfs(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                              std::vector<ZoneWriteAsset>* assets);
// The generic record source of those surfaces (what ZoneSkin_AddSkinnedSurfs builds from);
// empty with *error set.
std::string ZoneSkin_SurfsSource(const std::string& text, std::string* error);
