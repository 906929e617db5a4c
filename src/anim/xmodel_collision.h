#pragma once
// The collision surfaces of a model asset, as static-model collision reads them.

#include <cstdint>

struct XModel;
struct TraceResult;

// The union of the contents of the model's collision parts.
uint32_t XModel_GetContents(const XModel* model);
// Not built yet: traces start..end (model frame) into a nearer hit's fraction and normal; answers the surface group or -1.
int XModel_TraceCollision(const XModel* model, TraceResult* result, const float* start,
                          const float* end, uint32_t contents);
