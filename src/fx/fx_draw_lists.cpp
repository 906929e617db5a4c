/*
 * Turns the sprite list and the post light list into code mesh surfaces. A surface is made by
 * reserving vertices and indices, filling them, and adding a descriptor that points at them.
 * Sprites have their size settled first and then pass through FX_DrawViewQuad to FX_DrawQuad,
 * while FX_DrawPostLights builds an eight-sided prism itself. Stored indices include the
 * reservation's firstVertex but not its baseVertex, which travels in the descriptor.
 */
#include <cmath>
#include <cstring>

#include "fx/fx_draw.h"
#include "fx/fx_motion.h"
#include "fx/fx_sight.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_code_mesh.h"
#include "render/resources/r_occlusion.h"

namespace {

constexpr int FX_POST_LIGHT_VERTS = 16;
// Eight side quads take 48 indices and two caps of six triangles take 36; the loops that fill them
// must add up to this.
constexpr int FX_POST_LIGHT_INDICES = 84;
constexpr int FX_POST_LIGHT_ARGS = 2;  // start and 1 / radius, segment and 1 / length squared
// Squared, so segments shorter than 0.01 are skipped before anything is divided by their length.
constexpr float FX_POST_LIGHT_MIN_LENGTH_SQ = 0.0001f;
constexpr float FX_SPRITE_MIN_DEPTH = 0.000001f;
constexpr float FX_SQRT2 = 1.41421356f;
constexpr float FX_QUARTER_PI = 0.78539816f;

const FxRendererRow s_rendererRow = {R_AllocOcclusionQuery, R_FreeOcclusionQuery};
const FxRendererRow* s_meshRow = &s_rendererRow;

// Without a view there is no distance to measure, and such surfaces all share key 0.
uint16_t FX_MeshSortKey(const FxMeshContext* context, const float* position) {
  return context->view ? R_ComputeDistanceSortKey(position, context->view->origin, 0) : 0;
}

FxCodeMeshVertex* FX_ReservedVertex(const FxMeshContext* context, const GfxCodeMeshReservation& r, uint32_t k) {
  return static_cast<FxCodeMeshVertex*>(R_GetCodeMeshVertex(context->mesh, r.baseVertex + r.firstVertex + k));
}

void FX_WriteVertex(FxCodeMeshVertex* v, const float* position, const float* colour, uint32_t texCoord,
                    uint32_t normal, uint32_t tangent) {
  std::memcpy(v->position, position, sizeof(v->position));
  v->atlasBlend = 1.0f;
  std::memcpy(v->colour, colour, sizeof(v->colour));
  v->texCoord = texCoord;
  v->normal = normal;
  v->tangent = tangent;
}

// Signed distance along the view's forward axis, negative behind the eye; it is not the
// straight-line distance.
float FX_Depth(const FxView* view, const float* position) {
  float d = 0;
  for (int k = 0; k < 3; ++k) d += (position[k] - view->origin[k]) * view->axis[0][k];
  return d;
}

}  // namespace

// Expects the four vertices in order around the edge. A first of 8 gives 8, 9, 10, 10, 11, 8.
void FX_WriteQuadIndices(uint16_t* out, uint16_t first) {
  const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(first + quad[i]);
}

const FxRendererRow* FX_GetRendererRow() { return s_meshRow; }
// The pointer itself is kept, so the row must outlive its use here; null restores the built-in
// row.
void FX_OverrideRendererRow(const FxRendererRow* row) { s_meshRow = row ? row : &s_rendererRow; }

// The right and up vectors are half-extents, so the quad spans twice their length. If the
// reservation fails the quad is dropped without a report to the caller.
void FX_DrawQuad(const FxMeshContext* context, const Material* material, const float* normal, const float* origin, const float* right,
                 const float* up, const float* colour, float uMin, float vMin, float uMax, float vMax) {
  GfxCodeMeshReservation r;
  if (!R_ReserveCodeMesh(&r, context->mesh, 4, 6, 0)) return;
  const float negNormal[3] = {-normal[0], -normal[1], -normal[2]};
  const float negRight[3] = {-right[0], -right[1], -right[2]};
  const uint32_t n = FX_PackVec1010102(negNormal), t = FX_PackVec1010102(negRight);
  const float sides[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const float uv[4][2] = {{uMin, vMin}, {uMax, vMin}, {uMax, vMax}, {uMin, vMax}};
  for (uint32_t i = 0; i < 4; ++i) {
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = origin[k] + sides[i][0] * right[k] + sides[i][1] * up[k];
    FX_WriteVertex(FX_ReservedVertex(context, r, i), p, colour,
                   FX_PackTexCoord(uv[i][0], uv[i][1]), n, t);
  }
  FX_WriteQuadIndices(r.indices, r.firstVertex);
  GfxCodeMeshSurfDesc surf{};
  surf.material = material;
  surf.indices = r.indices;
  surf.indexCount = 6;
  surf.baseVertex = r.baseVertex;
  surf.sortValue = FX_MeshSortKey(context, origin);
  surf.name = "Sprite";
  R_AddCodeMeshSurf(context->mesh, &surf);
}

void FX_DrawViewQuad(const FxMeshContext* context, const FxView* view, const Material* material, const float* position, float size,
                     const float* colour, uint32_t flags) {
  float right[3], up[3], origin[3], toViewer[3];
  for (int k = 0; k < 3; ++k) {
    right[k] = -view->axis[1][k] * size;  // the view's left axis, turned
    up[k] = view->axis[2][k] * size;
    origin[k] = position[k];
    toViewer[k] = -view->axis[0][k];
  }
  // Raises the centre by its half-height along world z, so in a level view the lower edge rests on
  // the given position.
  if (flags & FX_SPRITE_LIFT) origin[2] += size;
  FX_DrawQuad(context, material, toViewer, origin, right, up, colour, 0, 0, 1, 1);
}

void FX_DrawSprite(const FxMeshContext* context, const Material* material, const float* position, float size, float minScreenSize,
                   const float* colour, uint32_t flags, const FxView* view) {
  if (minScreenSize > 0) {
    const float d = FX_Depth(view, position);
    if (d < FX_SPRITE_MIN_DEPTH) return;
    // The half-extent as a share of the full view width at that depth: size 1, half-angle tangent
    // 0.5 and depth 100 give 0.01. A minimum of 0.02 then enlarges the size to 2.
    const float projected = size / view->tanHalfFov[0] / (2.0f * d);
    if (minScreenSize > projected) size = size * minScreenSize / projected;
  }
  FX_DrawViewQuad(context, view, material, position, size, colour, flags);
}

void FX_DrawSprites(const FxMeshContext* context, const FxView* view) {
  const FxSpriteList* list = FX_GetSprites();
  for (int i = 0; i < list->count; ++i) {
    const FxSprite& s = list->sprites[i];
    if (s.flags & FX_SPRITE_SIZE_PER_DISTANCE) {
      const float d = FX_Depth(view, s.position);
      if (d < FX_SPRITE_MIN_DEPTH) continue;
      // The inverse of the projection in FX_DrawSprite: a stored size of 0.02 at depth 100 with
      // tangent 0.5 becomes 2. The share of the view stays constant, so minScreenSize is not
      // consulted.
      FX_DrawViewQuad(context, view, s.material, s.position, 2.0f * d * s.size * view->tanHalfFov[0], s.color,
                      s.flags);
    } else {
      FX_DrawSprite(context, s.material, s.position, s.size, s.minScreenSize, s.color, s.flags, view);
    }
  }
}

void FX_DrawPostLights(const FxMeshContext* context, const FxPostLightList* list) {
  for (int i = 0; i < list->count; ++i) {
    const FxPostLight& light = list->lights[i];
    float seg[3];
    float lenSq = 0;
    for (int k = 0; k < 3; ++k) {
      seg[k] = light.end[k] - light.begin[k];
      lenSq += seg[k] * seg[k];
    }
    if (lenSq < FX_POST_LIGHT_MIN_LENGTH_SQ) continue;
    GfxCodeMeshReservation r;
    // A failed reservation ends the whole list, whereas a segment that is too short skips just its
    // own light.
    if (!R_ReserveCodeMesh(&r, context->mesh, FX_POST_LIGHT_VERTS, FX_POST_LIGHT_INDICES, FX_POST_LIGHT_ARGS)) return;
    const float len = std::sqrt(lenSq);
    const float u[3] = {seg[0] / len, seg[1] / len, seg[2] / len};
    float perp[3], side[3];
    FX_AxesFromForward(u, perp, side);
    // At this corner distance the octagon's flat sides lie about 1.31 radii from the axis, so a
    // circle of the light's radius fits inside.
    const float reach = light.radius * FX_SQRT2;
    const uint32_t none = FX_PackVec1010102(u);
    for (uint32_t k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * FX_QUARTER_PI;
      const float c = std::cos(a), s = std::sin(a);
      for (int end = 0; end < 2; ++end) {
        const float along = end ? light.radius : -light.radius;
        float p[3];
        for (int m = 0; m < 3; ++m) p[m] = light.begin[m] + (perp[m] * c + side[m] * s) * reach + u[m] * along;
        // Vertices 0 to 7 form one ring and 8 to 15 the other, with equal k at equal angles; the
        // index loops below depend on this layout.
        FX_WriteVertex(FX_ReservedVertex(context, r, k + 8 * end), p, light.color, 0, none, none);
      }
    }
    uint16_t* out = r.indices;
    for (uint16_t k = 0; k < 8; ++k) {
      // The wrap closes the ring: side 7 uses vertices 7, 0, 8 and 15.
      const uint16_t k1 = static_cast<uint16_t>((k + 1) % 8);
      const uint16_t side6[6] = {k, k1, static_cast<uint16_t>(8 + k1), static_cast<uint16_t>(8 + k1),
                                 static_cast<uint16_t>(8 + k), k};
      std::memcpy(out, side6, sizeof(side6));
      out += 6;
    }
    for (uint16_t k = 1; k < 7; ++k) {  // the two octagonal caps, facing out
      const uint16_t caps[6] = {0, static_cast<uint16_t>(k + 1), k, 8, static_cast<uint16_t>(8 + k),
                                static_cast<uint16_t>(8 + k + 1)};
      std::memcpy(out, caps, 3 * sizeof(uint16_t));
      // The first cap's 18 indices come first and the second cap's follow, so both are filled in
      // one pass while out advances by 3. The two fans wind in opposite directions because the
      // caps face opposite ways.
      std::memcpy(out + 18, caps + 3, 3 * sizeof(uint16_t));
      out += 3;
    }
    // Everything above was written as 0 to 15; this moves it to the reserved vertices and must run
    // once, after all 84 are filled.
    for (int i = 0; i < FX_POST_LIGHT_INDICES; ++i) r.indices[i] = static_cast<uint16_t>(r.indices[i] + r.firstVertex);
    GfxCodeMeshSurfDesc surf{};
    surf.material = light.material;
    surf.indices = r.indices;
    surf.indexCount = FX_POST_LIGHT_INDICES;
    surf.baseVertex = r.baseVertex;
    surf.firstArg = r.firstArg;
    surf.argCount = FX_POST_LIGHT_ARGS;
    float* args = R_GetCodeMeshArg(context->mesh, r.firstArg);
    const float* view = context->view ? context->view->origin : nullptr;
    for (int k = 0; k < 3; ++k) {
      // The start is stored relative to the eye, or in world space without a view; the segment is
      // a difference and needs no such shift.
      args[k] = light.begin[k] - (view ? view[k] : 0.0f);
      args[4 + k] = seg[k];
    }
    args[3] = 1.0f / light.radius;
    args[7] = 1.0f / lenSq;
    surf.sortValue = FX_MeshSortKey(context, light.begin);
    surf.name = "PostLight";
    R_AddCodeMeshSurf(context->mesh, &surf);
  }
}
