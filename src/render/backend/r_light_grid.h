#pragma once
// What the model lighting atlas needs of the world's light grid.

#include <cstdint>

// Not built yet: samples the grid for a model into its atlas block and returns the light-set
// value of the sample (0: none found).
uint16_t R_LightGridSampleModel(uint32_t owner, const float* position, uint16_t lightSet, uint16_t handle,
                                const void* lightA, const void* lightB, uint8_t* cellRecord);
// Not built yet: the grid cell of a position.
uint32_t R_LightGridCellOf(const float* position);
