#pragma once
// Brush collision: the contents of a point in a model and the transform of a point into a
// model's frame. The clips themselves run inside the traces.

#include <cstdint>

uint32_t CM_PointContentsOfModel(uint32_t model, const float* point);
void CM_TransformPointToModel(const float* point, const float* origin, const float* angles,
                              float* out);
