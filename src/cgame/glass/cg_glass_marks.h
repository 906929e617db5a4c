#pragma once
// What impact marks ask of the breakable glass: the shapes a mark's sphere reaches, their
// current triangles and the placement of the panes their marks lie on.

#include <cstdint>

#include "fx/fx_client_game.h"

// Standing shapes whose plane passes within the sphere; false when more than max would be
// returned.
bool Glass_FindShapesInSphere(const float* centre, float radius, uint16_t* slots, uint32_t max, uint32_t* count);
// A shape's planar vertices appended at *positionCount and its triangles at *indexCount, wound
// toward the direction; false (both counts as they were) when the caller's space runs out.
bool Glass_GetShapeTriangles(uint32_t slot, const float* direction, float (*positions)[3], uint32_t maxPositions,
                             uint32_t* positionCount, uint16_t* indices, uint32_t maxIndices, uint32_t* indexCount,
                             float* normal);

// The pane's record (GlassMarkPane) is the effects': the marks on it are theirs.
// False for a slot that holds no live shape.
bool Glass_GetMarkPane(uint16_t slot, GlassMarkPane* out);
