#pragma once
// Spark surfaces: meshes of short segments the effects write on the processor into the frame's
// spark vertex stream, each registered with its material and 80 bytes of drawing parameters.

#include <cstdint>

struct Material;

constexpr uint32_t R_SPARK_VERTEX_SIZE = 20;
constexpr uint32_t R_SPARK_SURF_LIMIT = 64;

// Not built yet: bracket an effects pass that writes spark vertices.
void R_BeginSparkVerts();
void R_EndSparkVerts();
// Not built yet: the frame has no spark stream, so nothing is reserved (false).
bool R_AllocSparkVerts(uint32_t count, uint32_t* outFirst);
// Not built yet: the address of a reserved spark vertex.
void* R_SparkVertPtr(uint32_t index);
// Not built yet: registers one spark surface over reserved vertices.
void R_AddSparkSurf(const Material* material, uint64_t value, uint32_t indexCount, uint32_t firstVertex,
                    const void* params, uint16_t sortValue);
