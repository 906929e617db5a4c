#pragma once
// The spread of a bullet about its aim: where a pellet ends for one seed. Server and client
// game draw their pellets through this one rule, so that the client shows the shots where the
// server put them.

#include <cstdint>

// r = tan(min) x range, R = tan(max) x range (degrees); two draws of the seed give the angle in
// [from, to) reduced to [0, 360) and the offset between r and R; end = start + forward x range
// + right x cos x offset + up x sin x offset. dir (may be null) is the unit direction to end.
void BG_BulletEndPoint(uint32_t* seed, float minSpread, float maxSpread, const float* start, const float* forward,
                       const float* right, const float* up, float range, float fromAngle, float toAngle, float* end,
                       float* dir);
