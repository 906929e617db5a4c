#pragma once
// The packed forms of the recorded player positions of the match data.

#include <cstdint>

// An origin in four bytes.
void MatchData_PackPosition(const float* origin, uint8_t out[4]);
// Two view angles (degrees) in one byte.
uint8_t MatchData_PackAngles(float pitch, float yaw);
