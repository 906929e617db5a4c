#pragma once
// What impact marks ask of the breakable glass: the pieces a mark's sphere reaches and their
// current triangles.

#include <cstdint>

// False when more than max pieces qualify.
bool Glass_GetPiecesInSphere(const float* centre, float radius, uint16_t* pieces, uint32_t max, uint32_t* count);
// The piece's triangles; false when they do not fit the capacities.
bool Glass_GetPieceTriangles(uint16_t piece, const float (*axes)[3], uint16_t* indices, uint32_t indexCapacity,
                             float (*vertices)[3], uint32_t vertexCapacity, uint32_t* indexCount, float* normal);

// A pane's placement and draw values as its glass marks need them.
struct GlassMarkPane {
  uint8_t drawn;
  uint8_t drawByte;
  uint16_t owner;
  float origin[3];
  float normal[3];  // the third axis of the pane's rotation
  float thickness;
};
bool Glass_GetMarkPane(uint16_t slot, GlassMarkPane* out);
