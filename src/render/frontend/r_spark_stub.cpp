#include "render/frontend/r_spark.h"

// Not built yet: no spark stream, no spark surfaces.
void R_BeginSparkVerts() {}
void R_EndSparkVerts() {}
bool R_AllocSparkVerts(uint32_t, uint32_t*) { return false; }
void* R_SparkVertPtr(uint32_t) { return nullptr; }
void R_AddSparkSurf(const Material*, uint64_t, uint32_t, uint32_t, const void*, uint16_t) {}
