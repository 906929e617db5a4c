#pragma once
// The collision parts of a model already built in the zone, from its drawn surfaces: bullets and
// impact marks find a model by these parts. A manifest line "collision <model> <file>.json"
// after the model's "xmodel" and "xmodelsurfs" lines names the parts:
//
//   {"level": 0,                                   the model's level of detail the parts are on
//    "parts": [{"surface": 0,                      one part per surface, all of its triangles
//               "bone": "tag_origin",              the bone the part moves with
//               "contents": 1,                     what traces it answers (not 0)
//               "surfaceFlags": 0}, ...]}         given to a hit (0 if left out)
//
// Parts are listed in surface order. Each surface named gets its collision triangles (its drawn
// ones, each turned to face where its corners' normals point, the side traces hit) and collision
// vertices (its drawn positions and normals); the model gets its part list
// (each part's box around its surface in the bind pose), its collision level and the contents of
// all parts together. A stored surface holds one part: the loader has no place for more.

#include <string>

#include "zonetool_json.h"

// False with builder->error set, naming the part at fault.
bool ZoneCollision_AddModelParts(ZoneJsonBuilder* builder, const std::string& model, const std::string& text);
