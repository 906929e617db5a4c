#pragma once
// Spark meshes: the effects write their vertices into the frame's spark stream and register one
// surface per mesh; the scene takes them grouped by material, one material range keeping the
// order it was given in.

#include <cstdint>

#include "render/backend/r_backend_data.h"

struct Material;

constexpr int R_SPARK_STREAM = 7;  // the frame's mesh buffer, vertices only
constexpr uint32_t R_SPARK_VERT_LIMIT = 64 * 96 * 6;
constexpr int R_WARN_SPARK_SURFS = 33;
constexpr int R_WARN_NON_EFFECT_MATERIAL = 36;
constexpr int R_WARN_SPARK_VERTS = 61;

// The frame the sparks and flares go to: the current front-end frame unless one is set (tests).
void R_SetSparkFlareFrame(GfxBackEndData* frame);
GfxBackEndData* R_GetSparkFlareFrame();

// Bracket an effects pass that writes spark vertices.
void R_BeginSparkVerts();
void R_EndSparkVerts();
int R_GetSparkVertUsers();
// False, with warning 61, once the frame's stream is full; the vertices still count as used.
bool R_AllocSparkVerts(uint32_t count, uint32_t* first);
void* R_SparkVertPtr(uint32_t index);
void R_AddSparkSurf(const Material* material, uint64_t value, uint32_t indexCount, uint32_t firstVertex,
                    const float* params, uint16_t sortValue);
// Materials below the range [starts[range], starts[range + 1]) by key, the range's entries in
// the order given, then the materials above it by key; ties keep the order given.
uint32_t R_SortSparkSurfs(const GfxSparkSortEntry* entries, uint32_t count, const uint16_t* rangeStarts,
                          uint32_t rangeIndex, GfxSparkSortEntry* out);
// The current frame's surfaces (at most max) sorted into out; returns how many.
uint32_t R_GetSparkSurfs(GfxSparkSortEntry* out, uint32_t max);
struct GfxSparkRunIterator {
  const GfxSparkSortEntry* current;
  const GfxSparkSortEntry* end;
};
// Moves past the run of entries with the current entry's material.
void R_NextSparkMaterialRun(GfxSparkRunIterator* it);
