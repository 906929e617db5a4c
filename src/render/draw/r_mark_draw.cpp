/*
 * Turns a frame's world and model mark surfaces into a packed entry stream and draws that stream
 * in runs. R_BuildFrameMarkEntries fills the entries and the per-position records once the two
 * mark lists are ready; R_DrawMarkSurfs later walks the entries through the cursor. The first
 * entry of a run fixes its vertex format and texture overrides, and later entries join while
 * R_JoinsRun accepts them. Joined entries gather in a PendingMarks range, which R_IssueMarks draws
 * whenever the index data stops being consecutive or the lit state changes. The records live in
 * static storage, one half per back-end frame, so building and drawing must pass the same frame.
 */
#include "render/draw/r_mark_draw.h"

#include <cstddef>
#include <cstring>

#include "core/math/math_vec4.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_skinned_draw.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int GFX_MARK_MESH_BUFFER = 6;
constexpr uint32_t GFX_MARK_TECHNIQUE_LIT = 13;
constexpr uint8_t GFX_MARK_MODE_OVERRIDES = 1;
// A lit mark whose probe resolves to this handle is left out of the draw.
constexpr uint16_t GFX_MARK_PROBE_SKIP = R_SMODEL_NO_LIGHTING_HANDLE;
constexpr uint8_t GFX_ARG_MATERIAL_TEXTURE = 5;

// Indexed by role in step with kRoleTextureHashes: this table matches a pass argument to a role,
// the other a material texture to the same role. Reordering one without the other would pair slots
// with the wrong textures.
constexpr uint32_t kRoleArgHashes[GFX_MARK_ROLE_COUNT] = {0x62F1F09A, 0x62F1F099, 0x62F1F098, 0x62F1F09F,
                                                          0x62F1F09E, 0x62F1F09D, 0x62F1F09C, 0x62F1F093};
constexpr uint32_t kRoleTextureHashes[GFX_MARK_ROLE_COUNT] = {0xB6006D1B, 0xB6006D18, 0xB6006D19, 0xB6006D1E,
                                                              0xB6006D1F, 0xB6006D1C, 0xB6006D1D, 0xB6006D12};

GfxMarkRecord s_markRecords[GFX_BACKEND_FRAME_COUNT][GFX_MARK_RECORD_COUNT];

// The stream is a plain byte pointer, so the entry is copied out instead of being read through a
// cast.
GfxMarkEntry R_LoadMark(const uint8_t* at) {
  GfxMarkEntry e;
  std::memcpy(&e, at, sizeof(e));
  return e;
}

// Reads the four bytes from stateSelector on, which are the selector, the stencil value and the
// 16-bit light probe. One integer compare therefore notices a change in any of them. The offsets
// asserted below (28, 29, 30) keep these fields adjacent.
uint32_t R_SelectorWord(const GfxMarkEntry& e) {
  uint32_t w;
  std::memcpy(&w, &e.stateSelector, sizeof(w));
  return w;
}

// The record number is a 64-bit value taken from the surface's position, so it is checked before
// it is used as an index; out of range gives null, which callers must handle.
const GfxMarkRecord* R_RecordOf(const GfxDrawSurfContext* c, const GfxMarkEntry& e) {
  const GfxBackEndData* frame = R_DrawFrame(c);
  return e.record < GFX_MARK_RECORD_COUNT ? &R_GetFrameMarkRecords(frame)[e.record] : nullptr;
}

// Two mode-1 marks share a draw only with the same eight textures and constant vectors.
bool R_SameOverrides(const GfxMarkRecord* a, const GfxMarkRecord* b) {
  // Two marks without a record count as equal, while one with and one without do not.
  if (!a || !b) return a == b;
  for (int r = 0; r < GFX_MARK_ROLE_COUNT; r++) {
    float ca[4], cb[4];
    std::memcpy(ca, a->roles[r].constants, sizeof(ca));
    std::memcpy(cb, b->roles[r].constants, sizeof(cb));
    if (a->roles[r].texture != b->roles[r].texture || !Vec4Equal(ca, cb)) return false;
  }
  return true;
}

// Override marks join only override marks with matching records. Marks of the remaining modes may
// mix with each other as long as the state key is the same.
bool R_JoinsRun(const GfxDrawSurfContext* c, const GfxMarkEntry& first, const GfxMarkEntry& e) {
  if (e.stateKey != first.stateKey) return false;
  if (e.mode == GFX_MARK_MODE_OVERRIDES) {
    return first.mode == GFX_MARK_MODE_OVERRIDES && R_SameOverrides(R_RecordOf(c, first), R_RecordOf(c, e));
  }
  return first.mode != GFX_MARK_MODE_OVERRIDES;
}

// Static-model marks draw with their model's probe, entity and glass marks name theirs.
bool R_MarkTakesProbe(uint8_t mode) {
  return mode == GFX_MARK_KIND_STATIC_MODEL || mode == GFX_MARK_KIND_ANIMATED_MODEL || mode == GFX_MARK_KIND_GLASS;
}

// For a static-model mark the entry's lightProbe field is not a handle yet: it goes through a
// lookup that returns the model's lighting handle. The other modes store the handle itself.
uint16_t R_MarkProbe(const GfxMarkEntry& e) {
  return e.mode == GFX_MARK_KIND_STATIC_MODEL ? R_GetDrawStaticModelLightingHandle(e.lightProbe) : e.lightProbe;
}

// A range of triangles gathered but not drawn yet. A triCount of zero means nothing is pending,
// and firstIndex then has no meaning. firstIndex is a memory address, not an index number.
struct PendingMarks {
  uint32_t triCount;
  uint64_t firstIndex;
};

void R_IssueMarks(GfxDrawSurfContext* c, const GfxMeshBuffer* mesh, PendingMarks* p) {
  if (!p->triCount) return;
  R_SetPerPrimitiveArgs(c->context);
  // Entries hold addresses, so the start of the index data is subtracted and the byte distance
  // halved for 16-bit indices: an address 96 bytes past the base gives start index 48. lastIndices
  // stands in as the base when indices is null.
  const uint64_t base = reinterpret_cast<uintptr_t>(mesh->indices ? mesh->indices : mesh->lastIndices);
  R_DrawIndexedPrims(c->context.cache, p->triCount, static_cast<uint32_t>((p->firstIndex - base) / 2), 0);
  p->triCount = 0;
}

// A view's mark surface becomes a mark entry field for field: the position names the record,
// the sort key is the state key, the caller's value the address of the first index.
static_assert(offsetof(GfxMarkDrawSurf, position) == 0 && offsetof(GfxMarkDrawSurf, sortKey) == 8 &&
              offsetof(GfxMarkDrawSurf, value) == 16 && offsetof(GfxMarkDrawSurf, triCount) == 26 &&
              offsetof(GfxMarkDrawSurf, kind) == 28);
static_assert(offsetof(GfxMarkEntry, record) == 0 && offsetof(GfxMarkEntry, stateKey) == 8 &&
              offsetof(GfxMarkEntry, firstIndex) == 16 && offsetof(GfxMarkEntry, triCount) == 24 &&
              offsetof(GfxMarkEntry, mode) == 26 && offsetof(GfxMarkEntry, stateSelector) == 28 &&
              offsetof(GfxMarkEntry, stencil) == 29 && offsetof(GfxMarkEntry, lightProbe) == 30);
// Gives each surface position below the list limit a record of its own.
static_assert(GFX_MARK_RECORD_COUNT == GFX_MARK_SURF_LIMIT);

// Adds to what is already there, so the caller resets markEntryCount first. The cap of twice the
// surface limit covers both lists together, and surfaces beyond it are dropped.
void R_AppendMarkEntries(GfxBackEndData* frame, const GfxMarkList& list) {
  for (uint32_t i = 0; i < list.count && list.surfs && frame->markEntryCount < 2 * GFX_MARK_SURF_LIMIT; i++) {
    const GfxMarkDrawSurf& s = list.surfs[i];
    GfxMarkEntry& e = frame->markEntries[frame->markEntryCount++];
    e = {};
    e.record = s.position;
    e.stateKey = s.sortKey;
    e.firstIndex = s.value;
    e.triCount = s.triCount;
    e.mode = s.kind;
    // The entry is the surface from its triangle count on, its reserved half word left out.
    e.byte27 = s.zero;
    e.stateSelector = s.surfaceByte;
    e.stencil = s.surfaceByte2;
    e.lightProbe = s.number;
  }
}

}  // namespace

void R_BuildFrameMarkEntries(GfxBackEndData* frame) {
  frame->markEntryCount = 0;
  R_AppendMarkEntries(frame, frame->worldMarkList);
  R_AppendMarkEntries(frame, frame->modelMarkList);
  // The world surfaces' draw infos by position: the placed mark's centre and radius, and a layered
  // surface's layers as the roles' textures and constants.
  GfxMarkRecord* records = R_GetFrameMarkRecords(frame);
  // The record is found by the surface's position, not by its place in the list, because the entry
  // carries that same position.
  for (uint32_t i = 0; i < frame->worldMarkList.count && frame->worldMarkList.surfs; i++) {
    const uint32_t at = frame->worldMarkList.surfs[i].position;
    if (at >= GFX_MARK_RECORD_COUNT) continue;
    const GfxMarkDrawInfo& info = frame->worldMarkInfos[at];
    GfxMarkRecord& r = records[at];
    // The storage is reused from frame to frame, so textures and constants of an earlier mark have
    // to be cleared before the new ones go in.
    r = {};
    std::memcpy(r.tessOrigin, info.values, sizeof(r.tessOrigin));
    std::memcpy(&r.tessScale, &info.word, sizeof(r.tessScale));
    if (frame->worldMarkList.surfs[i].kind != GFX_MARK_KIND_WORLD_LAYERED) continue;
    // The first layer without a value ends the list. Later roles keep a null texture, which
    // R_SetMarkTextureOverrides replaces with role 0's.
    for (int l = 0; l < GFX_MARK_ROLE_COUNT && info.layers[l].value; l++) {
      r.roles[l].texture = reinterpret_cast<const GfxImage*>(static_cast<uintptr_t>(info.layers[l].value));
      std::memcpy(r.roles[l].constants, info.layers[l].params, sizeof(r.roles[l].constants));
    }
  }
}

GfxMarkRecord* R_GetFrameMarkRecords(const GfxBackEndData* frame) {
  // Back-end frame 1 uses the second half; any other frame, null included, uses the first.
  return s_markRecords[frame && frame == R_GetBackEndFrame(1) ? 1 : 0];
}

// Works in three steps: find the domain slot of each role in the bound pass, map the material's
// constant buffer, then bind each role's image and patch its constants. The pass and material must
// already be bound in the state cache, otherwise nothing is changed.
void R_SetMarkTextureOverrides(const GfxMarkEntry* entry, GfxDrawSurfContext* c) {
  if (entry->mode != GFX_MARK_MODE_OVERRIDES) return;
  const MaterialPass* pass = c->context.cache->bind.pass;
  const Material* material = c->context.cache->bind.material;
  const GfxMarkRecord* record = R_RecordOf(c, *entry);
  if (!pass || !material || !record) return;
  // The domain-stage slot of each role among the pass's material textures.
  int slots[GFX_MARK_ROLE_COUNT];
  // A slot of -1 marks a role that the pass does not sample; it is passed over below.
  for (int& s : slots) s = -1;
  const int args = pass->argumentCounts[0] + pass->argumentCounts[1] + pass->argumentCounts[2];
  for (int i = 0; i < args && pass->arguments; i++) {
    const MaterialShaderArgument& a = pass->arguments[i];
    if (a.kind != GFX_ARG_MATERIAL_TEXTURE || !(a.stageMask & MATERIAL_ARG_STAGE_DOMAIN)) continue;
    for (int r = 0; r < GFX_MARK_ROLE_COUNT; r++) {
      if (static_cast<uint32_t>(a.value) != kRoleArgHashes[r]) continue;
      slots[r] = a.dest;
      // Unbinds the slot first, so a role that the material's texture table does not name ends up
      // empty instead of keeping an earlier image.
      R_SetDomainImage(c->context.cache, a.dest, nullptr);
    }
  }
  // The vertex-stage constants of the technique's constant-buffer set, patched per role.
  const uint8_t setIndex = c->context.cache->bind.techType >= 0 ? material->constantBufferIndex[c->context.cache->bind.techType] : 255;
  const MaterialConstantBufferSet* set =
      setIndex != 255 && setIndex < material->constantBufferSetCount ? &material->constantBufferSets[setIndex] : nullptr;
  uint8_t* mapped = nullptr;
  if (set && set->buffers[0] && set->data[0]) {
    GpuMapped map = {};
    if (Gpu_MapBuffer(c->context.cache->context, static_cast<GpuBuffer*>(set->buffers[0]), GPU_MAP_WRITE_DISCARD, &map)) {
      mapped = static_cast<uint8_t*>(map.data);
      // Mapping with discard gives up the buffer's old contents, so the whole block is written
      // back before single vectors are patched. The source copy in set->data[0] is not altered, so
      // each call starts again from the material's own values.
      if (mapped) std::memcpy(mapped, set->data[0], set->dataSize[0]);
    }
  }
  for (int t = 0; t < material->textureCount && material->textureTable; t++) {
    const uint32_t hash = material->textureTable[t].nameHash;
    for (int r = 0; r < GFX_MARK_ROLE_COUNT; r++) {
      if (hash != kRoleTextureHashes[r] || slots[r] < 0) continue;
      const GfxImage* image = record->roles[r].texture;
      if (image) {
        R_SetDomainImage(c->context.cache, slots[r], R_GetImageResourceOfImage(image));
        // Byte offset of this texture's constant vector inside the buffer, with 65535 for none.
        // The vector takes 16 bytes, so in a 64-byte block offset 48 still fits and offset 52 is
        // rejected.
        const uint16_t offset = set && t < static_cast<int>(set->indexCount[0]) && set->indices[0] ? set->indices[0][t] : 65535;
        if (mapped && offset != 65535 && offset + 16u <= set->dataSize[0]) {
          std::memcpy(mapped + offset, record->roles[r].constants, 16);
        }
      } else if (record->roles[0].texture) {
        // A role without a texture borrows role 0's image but keeps the material's constants,
        // since no vector is copied for it.
        R_SetDomainImage(c->context.cache, slots[r], R_GetImageResourceOfImage(record->roles[0].texture));
      } else {
        R_SetDomainImage(c->context.cache, slots[r], nullptr);
      }
    }
  }
  if (mapped) Gpu_UnmapBuffer(c->context.cache->context, static_cast<GpuBuffer*>(set->buffers[0]));
}

// Expects the cursor to stand on an entry before the end. pos is a reference into the cursor, so
// advancing it in the loop leaves the cursor on the first entry that did not join.
void R_DrawMarkSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  const uint8_t*& pos = cursor->pos[GFX_DS_MARK];
  const uint8_t* end = cursor->end[GFX_DS_MARK];
  const GfxBackEndData* frame = R_DrawFrame(c);
  if (!frame) {
    R_SkipDrawSurfRun(cursor, GFX_DS_MARK);
    return;
  }
  GfxGpuStateCache* cache = c->context.cache;
  const MaterialPass* pass = cache->bind.pass;
  // A pass with a hull shader takes three-point patches in place of triangles; the index data is
  // the same for both.
  const bool patches = pass && pass->hullShader;
  R_SetPrimitiveTopology(cache, patches ? R_TOPOLOGY_PATCH_LIST_3 : R_TOPOLOGY_TRIANGLE_LIST);
  R_SetStableArgs(c->context);
  R_SetAlternateProjection(c->context.state, false);
  const GfxMarkEntry first = R_LoadMark(pos);
  cache->vertexFormat = R_MarkTakesProbe(first.mode) ? 1 : R_VERTEX_FORMAT_LIT_MARK;
  // The run's pass was bound for the previous vertex layout: its input layout and vertex program
  // follow this one's.
  if (pass) R_SetVertexShader(cache);
  R_SetDepthRange(cache, c->depthHack ? 0 : -1);
  const GfxMeshBuffer* mesh = &frame->meshBuffers[GFX_MARK_MESH_BUFFER];
  R_SetIndexBuffer(cache, mesh->indexBuffer);
  R_SetVertexStream(cache, 0, mesh->vertexBuffer, mesh->vertexStride, 0);
  R_SetMarkTextureOverrides(&first, c);
  const bool lit = c->techniqueType == GFX_MARK_TECHNIQUE_LIT;
  PendingMarks pending = {};
  uint32_t selector = ~0u;
  for (bool isFirst = true; pos < end; pos += sizeof(GfxMarkEntry), isFirst = false) {
    const GfxMarkEntry e = R_LoadMark(pos);
    if (!isFirst && !R_JoinsRun(c, first, e)) break;
    if (lit) {
      if (R_SelectorWord(e) != selector) {
        // Triangles gathered so far belong to the previous stencil and lighting state, so they are
        // drawn before either is changed.
        R_IssueMarks(c, mesh, &pending);
        if (R_MarkTakesProbe(e.mode)) {
          const uint16_t probe = R_MarkProbe(e);
          // The skipped entry leaves selector as it was, because no state was set for it. A
          // following entry with the same word is therefore tested again and skipped too.
          if (probe == GFX_MARK_PROBE_SKIP) continue;
          if (c->context.state) R_SetLightingTexelCoordConst(probe, c->context.state);
        }
        // The other modes' state selector picks from the world's state table, not built yet.
        selector = R_SelectorWord(e);
        R_SetStencilRef(cache, e.stencil);
        R_SetPerObjectArgs(c->context);
      }
    } else if (isFirst) {
      // Without lighting there is no state that varies by entry, so the object arguments are set
      // once for the run.
      R_SetPerObjectArgs(c->context);
    }
    // A triangle takes three 2-byte indices, 6 bytes. With 10 triangles pending from address 1000,
    // an entry at 1060 extends the range, while one at 1072 draws the pending range first and
    // starts a new one.
    if (pending.triCount && e.firstIndex != pending.firstIndex + 6ull * pending.triCount) R_IssueMarks(c, mesh, &pending);
    if (!pending.triCount) pending.firstIndex = e.firstIndex;
    pending.triCount += e.triCount;
  }
  R_IssueMarks(c, mesh, &pending);
  // Puts back the triangle list for later draws, as a tessellated pass may have switched to
  // patches.
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
}
