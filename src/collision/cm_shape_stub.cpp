#include "collision/cm_shape.h"

// Not built yet: no shape holds any point.
bool CM_ShapeContainsPoint(uint16_t, const float*) { return false; }
