/*
 * Gathers a view's ambient occluders, boxes with a volume texture and ellipsoids, into a
 * fixed-size record, and manages the GPU buffers for them and for the screen tiles.
 * R_ResetMdaoOccluders comes first for a view: it empties the record and clears the static models'
 * marks. The gatherers then take a placement's mark, compute its distance fade and append its
 * volumes through R_AddMdaoBox or R_AddMdaoEllipsoid. Both claim slots from atomic counters and
 * drop what exceeds the limit.
 */
#include "render/backend/r_mdao.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/frontend/r_warnings.h"

namespace {

// A sphere touching the frustum still darkens what is on screen.
bool R_MdaoSphereInView(const GfxMdaoView* view, const float* centre, float radius) {
  // The planes face inward. With radius 10, a centre 8 units outside a plane still passes and one
  // 12 units outside fails.
  for (const float* p : view->sidePlanes)
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return false;
  return true;
}

GfxMdaoOccluders s_occluders[2];
// Borrowed from the caller of R_SetMdaoStaticModels; the marks inside are written, so the array
// must stay valid and writable.
GfxMdaoPlacement* s_staticModels;
uint32_t s_staticModelCount;

// The placement's volumes as boxes, its axes from its quaternion scaled by its scale.
void R_AddMdaoPlacedVolumes(GfxMdaoOccluders* record, const GfxMdaoView* view, const GfxMdaoPlacement* p,
                            const GfxMdaoVolume* volumes, uint32_t count, float fade) {
  Mat33 axis;
  Quat_ToAxis(p->quat, axis);
  for (float(&row)[3] : axis)
    for (float& v : row) v *= p->scale;
  for (uint32_t i = 0; i < count; i++) {
    const GfxMdaoVolume& v = volumes[i];
    R_AddMdaoBox(record, view, p->origin, axis[0], axis[1], axis[2], v.bounds, v.dims, fade, v.texture);
  }
}

// The exchange lets one caller see the zero, so a placement reached through several cells is added
// once. R_ResetMdaoOccluders clears only the static table's marks; an entity outside it needs its
// mark cleared by its owner.
bool R_TakeMdaoMark(GfxMdaoPlacement* p) { return p->added.exchange(~0u) == 0; }

}  // namespace

void R_ResetMdaoOccluders(GfxMdaoOccluders* record, const GfxMdaoView* view) {
  R_ResetCountA(record);
  R_ResetCountB(record);
  for (uint32_t i = 0; i < s_staticModelCount; i++) s_staticModels[i].added = 0;
  // The fade is a line over distance: with a start of 300 and an end of 500 the scale is -0.005
  // and the bias 2.5, giving 1 at 300 and 0 at 500. The floor prevents division by zero when both
  // distances coincide.
  const float range = std::max(view->occlusionDistance - view->fadeStart, 0.01f);
  record->fadeScale = -1.0f / range;
  record->fadeBias = 1.0f - record->fadeScale * view->fadeStart;
  record->fadeThird = view->strength;
  std::memset(record->ellipsoids, 0, sizeof(record->ellipsoids));
  std::memset(record->ellipsoidBounds, 0, sizeof(record->ellipsoidBounds));
}

// Beyond the occlusion distance it returns false and leaves fade unwritten. The value grows with
// distance: for a start of 300, an end of 500 and a strength of 0.8 it is 0.2 up to 300, 0.6 at
// 400 and 1 at 500.
bool R_MdaoDistanceFade(const GfxMdaoView* view, const float* position, float* fade) {
  const float dx = position[0] - view->origin[0], dy = position[1] - view->origin[1], dz = position[2] - view->origin[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > view->occlusionDistance) return false;
  const float range = std::max(view->occlusionDistance - view->fadeStart, 0.01f);
  const float t = std::clamp((distance - view->fadeStart) / range, 0.0f, 1.0f);
  *fade = 1.0f - (1.0f - t) * view->strength;
  return true;
}

void R_AddMdaoBox(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* origin, const float* axisX,
                  const float* axisY, const float* axisZ, const float* bounds, const uint16_t* dims, float fade,
                  const void* volumeTexture) {
  // A claim past the end stores the limit back, so the count settles at the number of filled
  // slots.
  const uint32_t index = record->boxCount.fetch_add(1);
  if (index >= R_MDAO_MAX_BOXES) {
    record->boxCount = R_MDAO_MAX_BOXES;
    return;
  }
  GfxMdaoBox& box = record->boxes[index];
  const float* axes[3] = {axisX, axisY, axisZ};
  float local[3], half[3];
  for (int i = 0; i < 3; i++) {
    // Bounds hold the minimum, then the maximum: -2 and 6 give a centre of 2 and a half size of 4.
    local[i] = 0.5f * (bounds[i] + bounds[i + 3]);
    half[i] = 0.5f * (bounds[i + 3] - bounds[i]);
  }
  // Each row is a box axis stretched to its half size; the fourth column, filled below, is the box
  // centre relative to the view origin.
  for (int row = 0; row < 3; row++) {
    for (int c = 0; c < 3; c++) box.transform[row][c] = axes[row][c] * half[row];
    box.transform[row][3] = 0.0f;
  }
  for (int c = 0; c < 3; c++)
    box.transform[c][3] = origin[c] - view->origin[c] + axisX[c] * local[0] + axisY[c] * local[1] + axisZ[c] * local[2];
  // At least 1, so that a zero dimension cannot divide by zero; 32, 16, 64 gives 0.0625.
  const uint16_t smallest = std::max<uint16_t>(1, std::min({dims[0], dims[1], dims[2]}));
  box.invMinDimension = 1.0f / float(smallest);
  box.volumeTexture = volumeTexture;
  box.fade = fade;
}

// The slot must already be claimed and within the limit. The caller passes s, m and the radius
// ready-made, so extents is not read.
void R_FillMdaoEllipsoid(GfxMdaoOccluders* record, uint32_t index, const float* centre, const float (*axes)[3],
                         const float* extents, int largest, float s, float m, float radius) {
  (void)extents;
  // The largest extent's axis first, the other two in axis order.
  const int second = largest == 0 ? 1 : 0;
  const int third = largest == 2 ? 1 : 2;
  float* e = record->ellipsoids[index];
  // Row 0 is the bounding sphere, and the rows below hold an axis and one scalar each. The axes
  // are stored as largest, third, second: 0, 2, 1 when axis 0 is largest, and 2, 1, 0 when axis 2
  // is.
  const float values[4][4] = {
      {centre[0], centre[1], centre[2], radius},
      {axes[largest][0], axes[largest][1], axes[largest][2], s},
      {axes[third][0], axes[third][1], axes[third][2], m > 0.0f ? s / m : 0.0f},
      {axes[second][0], axes[second][1], axes[second][2], 0.85f * radius},
  };
  std::memcpy(e, values, sizeof(values));
  // Repeats the bounding sphere under the same index, so both arrays must be filled together.
  float* b = record->ellipsoidBounds[index];
  b[0] = centre[0];
  b[1] = centre[1];
  b[2] = centre[2];
  b[3] = radius;
}

bool R_AddMdaoEllipsoid(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* centre,
                        const float (*axes)[3], const float* extents) {
  if (extents[0] == 0.0f && extents[1] == 0.0f && extents[2] == 0.0f) return false;
  // Extents are half sizes, hence the 8: 2, 3, 5 make a volume of 240 to compare with the minimum.
  if (extents[0] * extents[1] * extents[2] * 8.0f < Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_MIN_VOLUME)) return false;
  int largest = 0;
  for (int i = 1; i < 3; i++)
    if (extents[i] > extents[largest]) largest = i;
  const float m = extents[largest];
  const float s = 0.9f * std::min({extents[0], extents[1], extents[2]});
  // Extents 2, 3, 5 with a radius scale of 2 give s = 1.8 and a radius of 3.6 + 5 = 8.6.
  const float radius = s * Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_RADIUS_SCALE) + m;
  // Tested before a slot is claimed, so a culled ellipsoid uses none.
  if (!R_MdaoSphereInView(view, centre, radius)) return false;
  const uint32_t index = record->ellipsoidCount.fetch_add(1);
  if (index >= R_MDAO_MAX_ELLIPSOIDS) {
    record->ellipsoidCount = R_MDAO_MAX_ELLIPSOIDS;
    R_WarnRateLimited(R_WARN_MDAO_OCCLUDER_LIMIT);
    return false;
  }
  R_FillMdaoEllipsoid(record, index, centre, axes, extents, largest, s, m, radius);
  return true;
}

// GPU objects.

GfxMdaoOccluders* R_GetOccluderData(int index) { return &s_occluders[index & 1]; }

// Overwrites the buffer pointers, so a record already initialised has to go through
// R_FreeOccluderData first. A view is created only over a buffer that exists.
void R_InitOccluderData(GfxMdaoOccluders* record) {
  std::memset(record->constants, 0, sizeof(record->constants));
  std::memset(record->ellipsoids, 0, sizeof(record->ellipsoids));
  std::memset(record->ellipsoidBounds, 0, sizeof(record->ellipsoidBounds));
  record->constantBuffer = R_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, R_MDAO_CONSTANT_BYTES, nullptr);
  record->ellipsoidBuffer = R_CreateBuffer(GPU_BUFFER_STRUCTURED | GPU_BUFFER_DYNAMIC,
                                           R_MDAO_MAX_ELLIPSOIDS * R_MDAO_ELLIPSOID_BYTES, nullptr);
  record->boundsBuffer =
      R_CreateBuffer(GPU_BUFFER_STRUCTURED | GPU_BUFFER_DYNAMIC, R_MDAO_MAX_ELLIPSOIDS * R_MDAO_BOUNDS_BYTES, nullptr);
  if (record->ellipsoidBuffer)
    record->ellipsoidView =
        Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, record->ellipsoidBuffer, 0, R_MDAO_MAX_ELLIPSOIDS);
  if (record->boundsBuffer)
    record->boundsView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, record->boundsBuffer, 0, R_MDAO_MAX_ELLIPSOIDS);
}

void R_FreeOccluderData(GfxMdaoOccluders* record) {
  // Views go before the buffers they refer to.
  if (record->boundsView) Gpu_ReleaseView(record->boundsView);
  if (record->ellipsoidView) Gpu_ReleaseView(record->ellipsoidView);
  R_ReleaseBuffer(record->boundsBuffer);
  R_ReleaseBuffer(record->ellipsoidBuffer);
  R_ReleaseBuffer(record->constantBuffer);
  record->constantBuffer = record->ellipsoidBuffer = record->boundsBuffer = nullptr;
  record->ellipsoidView = record->boundsView = nullptr;
}

void R_InitTileBuffers(GfxMdaoTileBuffers* out, uint32_t width, uint32_t height) {
  static const uint32_t kTileBytes[2] = {32, 64};
  *out = {};
  // Partial tiles at the right and bottom edges count as whole ones: were the tile size 8, a width
  // of 1921 would take 241 columns.
  out->tileCount = ((width + R_MDAO_TILE_SIZE - 1) / R_MDAO_TILE_SIZE) * ((height + R_MDAO_TILE_SIZE - 1) / R_MDAO_TILE_SIZE);
  // A zero width or height leaves the set empty, with all pointers null.
  if (!out->tileCount) return;
  for (int i = 0; i < 2; i++) {
    out->buffers[i] = R_CreateBuffer(GPU_BUFFER_STRUCTURED, out->tileCount * kTileBytes[i], nullptr);
    if (!out->buffers[i]) continue;
    out->shaderViews[i] = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, out->buffers[i], 0, out->tileCount);
    out->unorderedViews[i] = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, out->buffers[i], 0, out->tileCount);
  }
}

void R_CreateTileBuffers(GfxMdaoTileBuffers* out) {
  const GfxVidConfig* vid = R_GetVidConfig();
  R_InitTileBuffers(out, vid->displayWidth, vid->displayHeight);
}

void R_FreeTileBuffers(GfxMdaoTileBuffers* set) {
  for (int i = 0; i < 2; i++) {
    if (set->unorderedViews[i]) Gpu_ReleaseView(set->unorderedViews[i]);
    if (set->shaderViews[i]) Gpu_ReleaseView(set->shaderViews[i]);
    R_ReleaseBuffer(set->buffers[i]);
  }
  *set = {};
}

void R_ReleaseTileBuffers(GfxMdaoTileBuffers* set) { R_FreeTileBuffers(set); }

void R_ResetCountA(GfxMdaoOccluders* record) { record->ellipsoidCount = 0; }
void R_ResetCountB(GfxMdaoOccluders* record) { record->boxCount = 0; }
// Only the count goes to zero; the buffers and views stay allocated.
void R_ResetCountC(GfxMdaoTileBuffers* set) { set->tileCount = 0; }
void R_ResetCountD(GfxMdaoModelParams* params) { params->mode = 0; }

void R_SetModelMdaoParams(GfxMdaoModelParams* out, const GfxMdaoModelLimits* model, const GfxMdaoModelParams* source) {
  // The override replaces the source settings entirely, but the model's own limits below still
  // apply.
  if (Dvar_GetBoolByHash(R_DVAR_HASH_MDAO_OVERRIDE)) {
    out->mode = Dvar_GetBoolByHash(R_DVAR_HASH_MDAO_OVERRIDE_SECOND) ? 2 : 0;
    out->params[0] = Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_DISTANCE);
    out->params[1] = Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_FADE_DISTANCE);
    out->params[2] = Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_PARAM_A);
    out->params[3] = Dvar_GetFloatByHash(R_DVAR_HASH_MDAO_PARAM_B);
  } else {
    *out = *source;
  }
  const float radius = model->occlusionRadius[Dvar_GetBoolByHash(R_DVAR_HASH_MDAO_ALT_RADIUS) ? 1 : 0];
  // Written as a negation so that a NaN radius also switches the mode to 0.
  if (!(radius > 0.0f) || !model->occlusionOn[0] || !model->occlusionOn[1] || (model->displayFlags & 0x10))
    R_ResetCountD(out);
  // The cap comes last, so it also bounds a mode chosen by the override.
  if (out->mode > model->maxMode) out->mode = model->maxMode;
}

// Gatherers.

void R_SetMdaoStaticModels(GfxMdaoPlacement* placements, uint32_t count) {
  s_staticModels = placements;
  // A null table counts as empty, which keeps the reset and the cell walk from touching it.
  s_staticModelCount = placements ? count : 0;
}

void R_AddMdaoStaticModel(GfxMdaoOccluders* record, const GfxMdaoView* view, GfxMdaoPlacement* placement,
                          const GfxMdaoVolume* volume) {
  // The volume is checked first, so a call without one does not spend the mark. A model found too
  // far away keeps its mark taken until the next reset.
  if (!volume || !R_TakeMdaoMark(placement)) return;
  float fade;
  if (!R_MdaoDistanceFade(view, placement->origin, &fade)) return;
  R_AddMdaoPlacedVolumes(record, view, placement, volume, 1, fade);
}

void R_AddMdaoCellModels(GfxMdaoOccluders* record, const GfxMdaoView* view, const uint32_t* bits, uint32_t words) {
  for (uint32_t w = 0; w < words; w++) {
    // Bits are numbered from the most significant: 0x40000001 in word 2 means models 65 and 95.
    // The loop condition also keeps zero away from __builtin_clz, whose result is undefined for
    // it.
    for (uint32_t word = bits[w]; word;) {
      const uint32_t position = uint32_t(__builtin_clz(word));
      word &= ~(0x80000000u >> position);
      const uint32_t index = 32 * w + position;
      // Indices only rise, so the first one past the table ends the walk.
      if (index >= s_staticModelCount) return;
      GfxMdaoPlacement* p = &s_staticModels[index];
      if (!R_TakeMdaoMark(p)) continue;
      float fade;
      if (!R_MdaoDistanceFade(view, p->origin, &fade)) return;
      R_AddMdaoPlacedVolumes(record, view, p, p->volumes, p->volumeCount, fade);
    }
  }
}

void R_AddMdaoEntity(GfxMdaoOccluders* record, const GfxMdaoView* view, GfxMdaoPlacement* entity) {
  if (!entity || !R_TakeMdaoMark(entity)) return;
  float fade;
  if (!R_MdaoDistanceFade(view, entity->origin, &fade)) return;
  R_AddMdaoPlacedVolumes(record, view, entity, entity->volumes, entity->volumeCount, fade);
}

void R_AddMdaoBonedVolumes(GfxMdaoOccluders* record, const GfxMdaoView* view, const GfxMdaoVolume* volumes,
                           uint32_t count, const Mat43 model, const Mat43* bones, const Mat43* bases,
                           uint32_t boneCount, float fade) {
  for (uint32_t i = 0; i < count; i++) {
    const GfxMdaoVolume& v = volumes[i];
    Mat43 placed;
    // A negative bone means the volume follows the model's matrix; otherwise the low byte is the
    // bone's number within the part.
    if (v.bone >= 0) {
      const uint32_t bone = uint32_t(v.bone) & 0xFF;
      // A bone out of range or absent matrices skip this volume only.
      if (bone >= boneCount || !bones || !bases) continue;
      Mat43 fromBase;
      // The inverse base matrix combined with the bone's matrix carries bounds given in the base
      // pose to the current pose. The inverse is a rigid one, so bases must hold rotation and
      // translation without scale.
      Mat43_InverseRigid(bases[bone], fromBase);
      Mat43_Multiply(fromBase, bones[bone], placed);
    } else {
      std::memcpy(placed, model, sizeof(Mat43));
    }
    float centre[3], world[3], radius2 = 0.0f;
    for (int k = 0; k < 3; k++) {
      centre[k] = 0.5f * (v.bounds[k] + v.bounds[k + 3]);
      const float half = 0.5f * (v.bounds[k + 3] - v.bounds[k]);
      // The sphere reaches the box corners: half sizes 3, 4, 12 give a radius of 13.
      radius2 += half * half;
    }
    Mat43_TransformPoint(centre, placed, world);
    if (!R_MdaoSphereInView(view, world, std::sqrt(radius2))) continue;
    // Rows 0 to 2 of the matrix are the axes, row 3 the origin.
    R_AddMdaoBox(record, view, placed[3], placed[0], placed[1], placed[2], v.bounds, v.dims, fade, v.texture);
  }
}

void R_AddMdaoAnimatedModel(GfxMdaoOccluders* record, const GfxMdaoView* view, const GfxMdaoAnimatedModel* m) {
  // The view's switch is tested before the mark is taken, so a view without occlusion does not use
  // up the entity.
  if (!view->occlusionOn || !m || !m->entity || !R_TakeMdaoMark(m->entity)) return;
  float fade;
  if (!R_MdaoDistanceFade(view, m->entity->origin, &fade)) return;
  const float range = std::max(view->occlusionDistance - view->fadeStart, 0.01f);
  record->fadeScale = -1.0f / range;
  record->fadeBias = 1.0f - record->fadeScale * view->fadeStart;
  record->fadeThird = view->strength;
  // One bit a bone, most significant first: bone 33 is 0x40000000 in word 1. Bones from 256 up do
  // not fit and are not requested.
  uint32_t wanted[8] = {};
  auto want = [&wanted, m](int bone) {
    if (bone >= 0 && uint32_t(bone) < m->boneCount && bone < 256) wanted[bone >> 5] |= 0x80000000u >> (bone & 31);
  };
  for (uint32_t p = 0; p < m->partCount; p++) {
    const GfxMdaoAnimatedPart& part = m->parts[p];
    if (part.hidden || (part.flags & R_MDAO_SKIPPED_MODEL_FLAG)) continue;
    for (uint32_t v = 0; v < part.volumeCount; v++)
      if (part.volumes[v].bone >= 0) want(int(part.boneBase + (part.volumes[v].bone & 0xFF)));
    for (uint32_t e = 0; e < part.ellipsoidCount; e++) want(int(part.boneBase + part.ellipsoidBones[e]));
  }
  // Must run between the two passes: the first collects the bones the volumes and ellipsoids need,
  // the second reads their matrices.
  if (m->computeBones) m->computeBones(wanted, m->computeArg);
  for (uint32_t p = 0; p < m->partCount; p++) {
    const GfxMdaoAnimatedPart& part = m->parts[p];
    // The same parts are skipped as in the first pass, whose bones were not requested. The
    // boneBase test keeps the unsigned boneCount - boneBase below from wrapping.
    if (part.hidden || (part.flags & R_MDAO_SKIPPED_MODEL_FLAG) || part.boneBase > m->boneCount) continue;
    // The part's bones in its own numbering.
    const Mat43* bones = m->bones ? m->bones + part.boneBase : nullptr;
    const Mat43* bases = m->bases ? m->bases + part.boneBase : nullptr;
    R_AddMdaoBonedVolumes(record, view, part.volumes, part.volumeCount, m->model, bones, bases,
                          m->boneCount - part.boneBase, fade);
    for (uint32_t e = 0; e < part.ellipsoidCount; e++) {
      const uint32_t bone = part.boneBase + part.ellipsoidBones[e];
      if (bone >= m->boneCount || !m->bones) continue;
      const Mat43& world = m->bones[bone];
      // The bone's matrix serves directly as axes and centre, without a base pose. Unlike a box,
      // an ellipsoid is given no fade value.
      R_AddMdaoEllipsoid(record, view, world[3], world, part.ellipsoidExtents[e]);
    }
  }
}
