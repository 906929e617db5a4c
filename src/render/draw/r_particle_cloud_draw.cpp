/*
 * Copies a frame's particle clouds and sorted spark surfaces into back-end tables and draws them
 * from prebuilt index buffers. R_CopyFrameClouds and R_BuildFrameSparkEntries must run before the
 * draws, since the entries they write hold the record or surface index that R_DrawParticleCloud
 * and R_DrawSparkSurfs unpack. Both draws pass a cloud record to R_SetParticleCloudConstants,
 * which derives the shader constants from it. Those constants go into the shared code state and
 * must be there before the per-object and per-primitive arguments are set.
 */
#include "render/draw/r_particle_cloud_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/math_matrix.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_surface_draws.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int GFX_CLOUD_VERTEX_LAYOUT = R_VERTEX_FORMAT_PARTICLE_CLOUD;
constexpr uint32_t GFX_CLOUD_VERTEX_STRIDE = 20;
constexpr int GFX_SPARK_MESH_BUFFER = 7;
constexpr uint32_t GFX_SPARK_MESH_VERTICES = 36864;
// The shared spark index buffer is used for at most this many triangles, six for each particle;
// R_DrawSparkSurfs rejects larger surfaces.
constexpr uint32_t GFX_SPARK_INDEX_TRIANGLES = GFX_CLOUD_MAX_PARTICLES * 6;
constexpr uint16_t GFX_TECHNIQUE_FLAG_ORIENTED = 0x40;
constexpr uint32_t GFX_CLOUD_ENTRY_BYTES = 8;
constexpr uint32_t GFX_SPARK_ENTRY_BYTES = 8;
constexpr uint8_t GFX_CLOUD_KIND_NONE = 0;

uint64_t R_LoadEntry(const uint8_t* at) {
  uint64_t e;
  std::memcpy(&e, at, sizeof(e));
  return e;
}

void R_WriteConstant(GfxCodeState* state, int index, float x, float y, float z, float w) {
  R_SetCodeConstant(state, index, x, y, z, w);
}

// The record keeps these four values as raw 32-bit words. Copying the bytes preserves the float
// patterns, where a numeric conversion would change them.
void R_WriteConstantBits(GfxCodeState* state, int index, const uint32_t* bits) {
  float v[4];
  std::memcpy(v, bits, sizeof(v));
  R_SetCodeConstant(state, index, v[0], v[1], v[2], v[3]);
}

// The shaders read the record whole as the object's placement.
void R_BindCloudPlacement(GfxCodeState* state, const GfxParticleCloudRecord* record, int object) {
  // Compares bytes first and writes only on a difference. The amount copied is the size of the
  // matrix, taken from the start of the record.
  GfxMatrix* m = R_GetWorldMatrixForWrite(state, object);
  if (std::memcmp(m, record, sizeof(*m)) != 0) std::memcpy(m, record, sizeof(*m));
}

bool R_TechniqueIsOriented(const GfxDrawSurfContext* c) {
  const MaterialTechnique* t = c->context.cache->bind.technique;
  if (!t) return false;
  uint16_t flags;
  // The flags are the 16 bits at the start of bytes8. Without a bound technique the cloud counts
  // as not oriented.
  std::memcpy(&flags, t->bytes8, sizeof(flags));
  return (flags & GFX_TECHNIQUE_FLAG_ORIENTED) != 0;
}

// Shared setup of both draws. The vertex format has to be in the cache before the vertex shader is
// set again, because the input layout is chosen from it.
void R_BeginCloudRun(GfxDrawSurfContext* c) {
  R_SetStableArgs(c->context);
  R_SetAlternateProjection(c->context.state, false);
  c->context.cache->vertexFormat = GFX_CLOUD_VERTEX_LAYOUT;
  // The run's pass was bound under the last draw's layout: its input layout follows this one.
  if (c->context.cache->bind.pass) R_SetVertexShader(c->context.cache);
  R_SetDepthRange(c->context.cache, c->depthHack ? 0 : -1);
}

}  // namespace

GfxParticleCloudRecord* R_GetFrameCloudRecords(const GfxBackEndData* frame) {
  return frame ? const_cast<GfxBackEndData*>(frame)->cloudRecords : nullptr;
}

// Every cloud is copied to the record of its own index, even when it gets no entry. That keeps
// record numbers stable, and lets a spark cloud reach its other two records at index + 1 and index
// + 2.
void R_CopyFrameClouds(GfxBackEndData* frame, const GfxParticleCloud* clouds, uint32_t count) {
  // A failed claim raises the count past the records before it is undone.
  count = std::min<uint32_t>(count, GFX_CLOUD_RECORD_COUNT);
  frame->cloudEntryCount = 0;
  for (uint32_t i = 0; i < count; i++) {
    static_assert(sizeof(frame->cloudRecords[i]) == sizeof(clouds[i].data));
    std::memcpy(&frame->cloudRecords[i], &clouds[i].data, sizeof(clouds[i].data));
    // A spark cloud's second and third records carry no draw information of their own.
    if (clouds[i].kind == GFX_CLOUD_KIND_NONE) continue;
    // Entries are packed without gaps, so an entry's place in this table can differ from its
    // record number.
    frame->cloudEntries[frame->cloudEntryCount++] = clouds[i].drawInfo;
  }
}

void R_BuildFrameSparkEntries(GfxBackEndData* frame) {
  const uint32_t count = std::min<uint32_t>(frame->sortedSparkCount, GFX_SPARK_SURF_LIMIT);
  for (uint32_t i = 0; i < count; i++) {
    const GfxSparkSortEntry& s = frame->sortedSparks[i];
    // Packs the material key from bit 0, the surface index from bit 16 and the sort value from bit
    // 32. Key 5, surface 3 and sort value 2 give 0x0000000200030005. R_DrawSparkSurfs takes the
    // key and the surface back out as 16 bits each.
    frame->sparkEntries[i] = s.materialKey | uint64_t{s.surf} << 16 | uint64_t{s.sortValue} << 32;
  }
  frame->sparkEntryCount = count;
}

// Produces two 2D axes for a particle stretched along the line from endA to endB: v[0] and v[1]
// run across the line with length radiusA, v[2] and v[3] run along it. viewAxis turns the world
// direction into view space.
void R_ComputeCloudSpread(const GfxParticleCloudRecord* r, const float (*viewAxis)[3], float* v) {
  const float d0[3] = {r->endB[0] - r->endA[0], r->endB[1] - r->endA[1], r->endB[2] - r->endA[2]};
  const float len2 = d0[0] * d0[0] + d0[1] * d0[1] + d0[2] * d0[2];
  const float degenerate[4] = {r->radiusA, 0.0f, 0.0f, r->radiusB};
  // Equal radii need no direction, and ends closer than about 0.001 units give none that can be
  // relied on. Both cases use the plain unrotated axes and avoid dividing by a tiny length.
  if (r->radiusA == r->radiusB || len2 < 1.0000001e-6f) {
    std::memcpy(v, degenerate, sizeof(degenerate));
    return;
  }
  // Scales the direction to length radiusB before rotating, so the part left in the view plane
  // shrinks as the line turns toward the viewer.
  const float k = r->radiusB / std::sqrt(len2);
  const float scaled[3] = {d0[0] * k, d0[1] * k, d0[2] * k};
  float d[3];
  Mat33_TransposeTransformVector(scaled, viewAxis, d);
  if (d[0] < 0.001f && d[1] < 0.001f) {
    std::memcpy(v, degenerate, sizeof(degenerate));
    return;
  }
  v[0] = d[1];
  v[1] = -d[0];
  v[2] = d[0];
  v[3] = d[1];
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  // With radiusA 2 and a view-plane direction of (6, 8), the length is 10 and s is 0.2, so the
  // axes become (1.6, -1.2) and (6, 8).
  const float s = r->radiusA / length;
  v[0] *= s;
  v[1] *= s;
  // Keeps a foreshortened particle from becoming thinner along its line than across it. With
  // radiusA 2 and a direction of (0.6, 0.8), s is 2 and the second axis grows to (1.2, 1.6), also
  // of length 2.
  if (r->radiusA > length) {
    v[2] *= s;
    v[3] *= s;
  }
}

// The slot, 0 to 2, picks which of a spark cloud's three matrix and colour constants is written.
// An ordinary cloud uses slot 0.
void R_SetParticleCloudConstants(GfxCodeState* state, const GfxParticleCloudRecord* r, const Material* material,
                                 int slot, bool oriented) {
  if (oriented) {
    // An oriented technique receives the bare radii and a world-space direction instead of axes
    // already turned to the view.
    R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_CLOUD_MATRIX0 + slot, r->radiusA, r->radiusB, 0.0f, 0.0f);
    float d[3] = {r->endA[0] - r->endB[0], r->endA[1] - r->endB[1], r->endA[2] - r->endB[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Ends that coincide give a zero direction rather than a division by zero. The constant's
    // fourth component is read back and kept.
    const float inv = len > 0.0f ? 1.0f / len : 0.0f;
    R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_CLOUD_VEL_WORLD, d[0] * inv, d[1] * inv, d[2] * inv,
                    R_GetCodeConstant(state, CONST_SRC_CODE_PARTICLE_CLOUD_VEL_WORLD)[3]);
  } else {
    float spread[4];
    R_ComputeCloudSpread(r, state->viewParms.axis, spread);
    R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_CLOUD_MATRIX0 + slot, spread[0], spread[1], spread[2], spread[3]);
  }
  R_WriteConstantBits(state, CONST_SRC_CODE_PARTICLE_CLOUD_SPARK_COLOR0 + slot, r->values);
  // What follows exists once per draw, not once per slot, so slots 1 and 2 stop here and the first
  // record decides it.
  if (slot != 0) return;
  // Without the atlas flag this constant is not written and keeps its earlier value.
  if (r->flags & GFX_CLOUD_FLAG_ATLAS) {
    const float rows = material ? material->info.bytes9[1] : 0.0f;     // byte 10
    const float columns = material ? material->info.bytes9[2] : 0.0f;  // byte 11
    R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS, columns, rows,
                    static_cast<float>(r->atlasFrameCount), (r->flags & GFX_CLOUD_FLAG_ATLAS_BLEND) ? 1.0f : 0.0f);
  }
  // V is the effect's RGBA colour, four floats as they lie.
  R_WriteConstantBits(state, CONST_SRC_CODE_PARTICLE_CLOUD_COLOR, r->values);
  const float* parm0 = R_GetCodeConstant(state, CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM0);
  // Two times in seconds, the first half a second behind the second: a timeMs of 2500 gives 2.0
  // and 2.5. The fourth component is carried over from the current constant.
  R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM0, (r->timeMs - 500.0f) * 0.001f, r->timeMs * 0.001f,
                  0.0f, parm0[3]);
  const float* parm1 = R_GetCodeConstant(state, CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM1);
  R_WriteConstant(state, CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM1, 0.0f, parm1[1], -1.0f,
                  static_cast<float>(state->viewTime));
}

// Draws one entry per call. The cursor moves on before any check, so an entry that cannot be drawn
// is still consumed and the caller does not meet it again.
void R_DrawParticleCloud(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  const uint8_t*& pos = cursor->pos[GFX_DS_CLOUD];
  const uint64_t entry = R_LoadEntry(pos);
  pos += GFX_CLOUD_ENTRY_BYTES;
  const GfxParticleCloudBuffers* buffers = R_GetParticleCloudBuffers();
  const GfxParticleCloudRecord* records = R_GetFrameCloudRecords(R_DrawFrame(c));
  if (!c->context.state || !buffers || !records) return;
  // Bits 16 to 23 of the entry are the record number: 0x00050007 selects record 5.
  const uint32_t index = static_cast<uint32_t>(entry >> 16) & 0xFF;
  const GfxParticleCloudRecord* r = &records[index];
  const bool spark = (r->flags & GFX_CLOUD_FLAG_SPARK) != 0;
  // A spark cloud's three records must all lie in the table.
  if (spark && index + 2 >= GFX_CLOUD_RECORD_COUNT) return;
  const Material* material = c->context.cache->bind.material;
  R_SetParticleCloudConstants(c->context.state, r, material, 0, R_TechniqueIsOriented(c));
  if (spark) {
    // The second and third records fill slots 1 and 2. They always use the view-space axes,
    // whatever the technique asks of the first.
    for (int s = 1; s < 3; s++) R_SetParticleCloudConstants(c->context.state, r + s, material, s, false);
  }
  R_BeginCloudRun(c);
  // The level bits serve directly as a shift, so each level halves the particle count and level 2
  // draws a quarter of the maximum.
  const uint32_t particles = GFX_CLOUD_MAX_PARTICLES >> (r->flags & GFX_CLOUD_FLAG_LEVEL);
  const uint32_t trianglesPer = spark ? 6 : 2;
  R_SetIndexBuffer(c->context.cache, spark ? buffers->sparkIndices : buffers->cloudIndices);
  R_SetVertexStream(c->context.cache, 0, spark ? buffers->sparkVerts : buffers->cloudVerts, GFX_CLOUD_VERTEX_STRIDE, 0);
  // Record r becomes object 0, and a spark cloud adds its other two as objects 1 and 2. All
  // placements must be in the code state before the object arguments are set below.
  R_BindCloudPlacement(c->context.state, r, 0);
  if (spark) {
    R_BindCloudPlacement(c->context.state, r + 1, 1);
    R_BindCloudPlacement(c->context.state, r + 2, 2);
  }
  R_SetPerObjectArgs(c->context);
  R_SetPerPrimitiveArgs(c->context);
  R_DrawIndexedPrims(c->context.cache, trianglesPer * particles, 0, 0);
}

// Draws consecutive entries that share the low 16 bits, the material key, and leaves the cursor on
// the first entry with another key. Each surface is a draw of its own.
void R_DrawSparkSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  const uint8_t*& pos = cursor->pos[GFX_DS_SPARK];
  const uint8_t* end = cursor->end[GFX_DS_SPARK];
  const GfxParticleCloudBuffers* buffers = R_GetParticleCloudBuffers();
  const GfxBackEndData* frame = R_DrawFrame(c);
  if (!c->context.state || !buffers || !frame) {
    R_SkipDrawSurfRun(cursor, GFX_DS_SPARK);
    return;
  }
  R_BeginCloudRun(c);
  const GfxMeshBuffer* mesh = &frame->meshBuffers[GFX_SPARK_MESH_BUFFER];
  const Material* material = c->context.cache->bind.material;
  const uint32_t first = static_cast<uint32_t>(R_LoadEntry(pos)) & 0xFFFF;
  for (; pos < end; pos += GFX_SPARK_ENTRY_BYTES) {
    const uint64_t e = R_LoadEntry(pos);
    if ((static_cast<uint32_t>(e) & 0xFFFF) != first) break;
    const uint32_t index = static_cast<uint32_t>(e >> 16) & 0xFFFF;
    // A surface that is passed over still advances the cursor, since the loop header steps it on
    // continue.
    if (index >= GFX_SPARK_SURF_LIMIT) continue;
    const GfxSparkSurf& s = frame->sparkSurfs[index];
    // Six triangles of a particle's eight vertices: a surface whose indices would reach past the
    // spark indices or past the mesh buffer's vertices is not drawn.
    const uint64_t reach = uint64_t{s.firstVertex} + (uint64_t{s.triCount} + 5) / 6 * 8;
    if (s.triCount > GFX_SPARK_INDEX_TRIANGLES || reach > GFX_SPARK_MESH_VERTICES) continue;
    // The surface's drawing parameters are its cloud record.
    GfxParticleCloudRecord cloud;
    static_assert(sizeof(cloud) == sizeof(s.params));
    std::memcpy(&cloud, s.params, sizeof(cloud));
    R_SetIndexBuffer(c->context.cache, buffers->sparkIndices);
    // The stream starts at the surface's first vertex, so the same index buffer, read from index
    // 0, serves every surface. At a stride of 20, first vertex 100 means a byte offset of 2000.
    R_SetVertexStream(c->context.cache, 0, mesh->vertexBuffer, mesh->vertexStride, s.firstVertex * mesh->vertexStride);
    // The constants differ by surface, so they and both argument sets are renewed before each
    // draw.
    R_SetParticleCloudConstants(c->context.state, &cloud, material, 0, false);
    R_SetPerObjectArgs(c->context);
    R_SetPerPrimitiveArgs(c->context);
    R_DrawIndexedPrims(c->context.cache, s.triCount, 0, 0);
  }
}
