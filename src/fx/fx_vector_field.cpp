/*
 * Keeps a fixed table of placed vector fields and answers what vector they give at a point. A
 * type-17 element's spawn finds the asset and claims a slot, its updates then refresh the slot's
 * placement, strength and scale, and unregistering by element handle frees it. Readers first
 * gather nearby slot indices with FX_FindVectorFieldsNear, then pass them to
 * FX_SampleVectorFields, which sums the boxes of one kind that contain the point.
 * FX_ValidateVectorField checks the asset data that the sampling relies on without testing it
 * again.
 */
#include "fx/fx_vector_field.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_move.h"
#include "fx/fx_sample.h"

// The table is shared by the local clients, whose update passes may run at once: registration
// and removal take the lock; the updates and samples of one element's instances are its own.
struct FxVectorFieldGlobals {
  // A slot is free while its inUse is 0, so the zero-initialised table starts out empty.
  FxVectorFieldInstance instances[FX_VECTOR_FIELD_INSTANCE_LIMIT];
};
static FxVectorFieldGlobals s_vectorFields;

static constexpr char FX_VECTOR_FIELD_PREFIX[] = "vectorfields/";

void FX_RegisterVectorFieldSetting() {
  Dvar_RegisterBool(FX_DVAR_HASH_VECTOR_FIELD_CONSTANT_BOXES, "", false, 0);
}

FxVectorFieldInstance* FX_GetVectorFieldInstances() { return s_vectorFields.instances; }

void FX_ClearVectorFields() {
  Sys_EnterCriticalSection(CRITSECT_FX);
  std::memset(s_vectorFields.instances, 0, sizeof(s_vectorFields.instances));
  Sys_LeaveCriticalSection(CRITSECT_FX);
}

// Takes the first free slot and wipes what its last owner left. The strength stays 0, so the
// instance adds nothing to a sample until FX_UpdateVectorFieldElem sets it.
int FX_RegisterVectorField(const VectorField* field, const float* placement, uint32_t elemHandle) {
  int found = -1;
  Sys_EnterCriticalSection(CRITSECT_FX);
  for (int i = 0; i < FX_VECTOR_FIELD_INSTANCE_LIMIT; ++i) {
    FxVectorFieldInstance& v = s_vectorFields.instances[i];
    if (v.inUse) continue;
    v = {};
    v.field = field;
    v.elem = elemHandle;
    // The cleared value of 0 would give a cell size of 0 in FX_SampleGrid, which divides by it.
    v.scale = 1.0f;
    std::memcpy(v.origin, placement, sizeof(v.origin));
    std::memcpy(v.axes, placement + 3, sizeof(v.axes));
    v.inUse = 1;
    found = i;
    break;
  }
  Sys_LeaveCriticalSection(CRITSECT_FX);
  return found;
}

// Frees by clearing inUse alone; the other members stay stale until the slot is claimed again. A
// handle without instances changes nothing.
void FX_UnregisterVectorFields(uint32_t elemHandle) {
  Sys_EnterCriticalSection(CRITSECT_FX);
  for (FxVectorFieldInstance& v : s_vectorFields.instances) {
    if (v.inUse && v.elem == elemHandle) v.inUse = 0;
  }
  Sys_LeaveCriticalSection(CRITSECT_FX);
}

bool FX_SpawnVectorFieldElem(const EffectElemDef* elemDef, uint32_t seed, const float* origin, const Mat33 axis,
                             uint32_t elemHandle) {
  const EffectVisual* visual = FX_PickVisual(elemDef, seed);
  if (!visual || !visual->text) return false;
  char name[256];
  // Leaves out the terminator, giving 13 characters; with it counted, a longer name would not
  // match the prefix.
  const int prefix = static_cast<int>(sizeof(FX_VECTOR_FIELD_PREFIX)) - 1;
  if (I_strnicmp(visual->text, FX_VECTOR_FIELD_PREFIX, prefix) == 0) {
    I_strncpy(name, visual->text, sizeof(name));
  } else {
    // A bare name gets the prefix: "wind" is looked up as "vectorfields/wind".
    I_snprintf(name, sizeof(name), "vectorfields/%s", visual->text);
  }
  const auto* field = static_cast<const VectorField*>(DB_FindXAssetHeader(ASSET_TYPE_VECTORFIELD, name, 0));
  if (!field) return false;
  float placement[12];
  std::memcpy(placement, origin, 3 * sizeof(float));
  std::memcpy(placement + 3, axis, 9 * sizeof(float));
  return FX_RegisterVectorField(field, placement, elemHandle) >= 0;
}

void FX_UpdateVectorFieldElem(EffectSystem*, int32_t, int32_t msecTo, FxEffect* effect, uint32_t, uint32_t elemHandle,
                              const FxUpdateElem* u, const EffectElemDef* elemDef) {
  // 1-2. strength and scale from the visual state at the element's life fraction, with the
  // effect's seed, so that every element of the effect pushes alike.
  const float fraction = u->life > 0.0f ? static_cast<float>(msecTo - u->begin) / u->life : 1.0f;
  FxVisualSample sampler;
  FX_BeginVisualSample(elemDef, effect, effect->randomSeed, fraction, &sampler);
  FxVisualState visual{};
  FX_SampleColourAndRotation(&sampler, u->life, &visual);
  FX_SampleScale(&sampler, &visual);
  // The fourth colour component is the field's strength, so the definition's fade over life also
  // fades the push.
  const float strength = visual.colour[3];
  // A sampled scale of 0 or less falls back to 1, which keeps the cell size used in sampling above
  // 0.
  const float scale = visual.scale > 0.0f ? visual.scale : 1.0f;
  // 3. the offset in world axes, unless the definition keeps it as it is.
  float offset[3];
  if (elemDef->flags & 2u) {
    std::memcpy(offset, u->position, sizeof(offset));
  } else {
    for (int k = 0; k < 3; ++k)
      offset[k] = u->position[0] * u->frame.axis[0][k] + u->position[1] * u->frame.axis[1][k] +
                  u->position[2] * u->frame.axis[2][k];
  }
  // 4.
  const bool attached = effect->boltIndex != FX_HANDLE16_NONE;
  for (FxVectorFieldInstance& v : s_vectorFields.instances) {
    if (!v.inUse || v.elem != elemHandle) continue;
    v.attached = attached ? 1 : 0;
    if (attached) {
      std::memcpy(v.origin, u->frame.origin, sizeof(v.origin));
      std::memcpy(v.axes, u->frame.axis, sizeof(v.axes));
      std::memcpy(v.offset, offset, sizeof(v.offset));
    } else {
      // A free instance stands at the element's world position along the world axes. Its offset is
      // left as it was, since sampling reads it only for attached instances.
      std::memcpy(v.origin, u->world, sizeof(v.origin));
      std::memset(v.axes, 0, sizeof(v.axes));
      v.axes[0][0] = v.axes[1][1] = v.axes[2][2] = 1.0f;
    }
    v.strength = strength;
    v.scale = scale;
  }
}

static float FX_VectorFieldReach(const VectorField* field) {
  return std::fmax(field->extents[0], std::fmax(field->extents[1], field->extents[2]));
}

// Writes slot indices in ascending order and returns how many. Once max are stored, the remaining
// matches are dropped, whatever their distance.
int FX_FindVectorFieldsNear(const float* p, float radius, uint32_t* outIndices, int max) {
  int count = 0;
  for (int i = 0; i < FX_VECTOR_FIELD_INSTANCE_LIMIT; ++i) {
    const FxVectorFieldInstance& v = s_vectorFields.instances[i];
    if (!v.inUse || !v.field) continue;
    const float reach = FX_VectorFieldReach(v.field);
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) d2 += (p[k] - v.origin[k]) * (p[k] - v.origin[k]);
    // Works on squares, so no root is needed: a reach of 30 and a radius of 40 keep instances
    // nearer than 50.
    if (reach * reach + radius * radius <= d2) continue;
    if (count >= max) break;
    outIndices[count++] = static_cast<uint32_t>(i);
  }
  return count;
}

// Entry (iz × depth + iy) × width + ix, each index kept inside the grid: a point on the box's
// upper face has weight 0 on the sample past it, which need not exist.
static const float* FX_GridSample(const VectorFieldVolume* vol, uint32_t ix, uint32_t iy, uint32_t iz) {
  if (ix >= vol->width) ix = vol->width - 1;
  if (iy >= vol->depth) iy = vol->depth - 1;
  if (iz >= vol->height) iz = vol->height - 1;
  // The size_t cast widens the whole product. With width 4 and depth 3, sample (1, 2, 1) is entry
  // (1 × 3 + 2) × 4 + 1 = 21, at float 84.
  return vol->data + 4 * ((static_cast<size_t>(iz) * vol->depth + iy) * vol->width + ix);
}

// Blends the eight samples around q. q and boxMin must be in the same space, with q not below
// boxMin, as the caller's box test ensures.
static void FX_SampleGrid(const VectorFieldVolume* vol, const float* q, const float* boxMin, float scale, float* v) {
  uint32_t index[3];
  float t[3];
  for (int k = 0; k < 3; ++k) {
    // With scale 2 and cell size 8 a cell spans 16: a distance of 40 gives index 2 and fraction 8
    // / 16 = 0.5.
    const float cell = scale * vol->cellSize[k];
    const float d = q[k] - boxMin[k];
    const float i = std::trunc(d / cell);
    // Converting a float outside the range of uint32_t is undefined, hence the limits. The upper
    // one also leaves room for the + 1 of the far corner, which would otherwise wrap to 0 before
    // FX_GridSample clamps it.
    index[k] = i < 0.0f ? 0u : i >= 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(i);
    t[k] = std::fmod(d, cell) / cell;
  }
  v[0] = v[1] = v[2] = 0.0f;
  // The bits of c choose the corner: c = 5 is dx 1, dy 0, dz 1. The eight weights sum to 1.
  for (uint32_t c = 0; c < 8; ++c) {
    const uint32_t dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
    const float w = (dx ? t[0] : 1.0f - t[0]) * (dy ? t[1] : 1.0f - t[1]) * (dz ? t[2] : 1.0f - t[2]);
    const float* s = FX_GridSample(vol, index[0] + dx, index[1] + dy, index[2] + dz);
    for (int k = 0; k < 3; ++k) v[k] += w * s[k];
  }
}

static bool FX_ConstantBoxes() {
  const Dvar* d = Dvar_FindByHash(FX_DVAR_HASH_VECTOR_FIELD_CONSTANT_BOXES);
  return d && Dvar_GetBool(d);
}

// Adds to inout without clearing it, so calls can be chained. The result says whether the point
// lay in a box of this kind, even when the strength is 0.
static bool FX_SampleVectorFieldBoxes(const FxVectorFieldInstance* instance, const float* p, uint32_t kind,
                                      bool constantBoxes, float* inout) {
  const VectorField* field = instance->field;
  if (!field) return false;
  const float s = instance->scale;
  float rel[3], q[3];
  for (int k = 0; k < 3; ++k) rel[k] = p[k] - instance->origin[k];
  // Dot products with the axes bring the point into the instance's own space; the vector is turned
  // back with the same axes below, which takes them to be orthonormal.
  if (instance->attached) {
    for (int a = 0; a < 3; ++a)
      q[a] = rel[0] * instance->axes[a][0] + rel[1] * instance->axes[a][1] + rel[2] * instance->axes[a][2];
  } else {
    std::memcpy(q, rel, sizeof(q));
  }
  bool inside = false;
  for (uint32_t b = 0; b < field->volumeCount; ++b) {
    const VectorFieldVolume* vol = &field->volumes[b];
    if (vol->kind != kind) continue;
    float lo[3], hi[3];
    bool in = true;
    for (int k = 0; k < 3; ++k) {
      const float base = instance->attached ? s * instance->offset[k] : 0.0f;
      lo[k] = instance->attached ? base + vol->mins[k] : s * vol->mins[k];
      hi[k] = instance->attached ? base + vol->maxs[k] : s * vol->maxs[k];
      // Both faces count as inside, so a point on a face shared by two boxes gets the vectors of
      // both.
      if (q[k] < lo[k] || q[k] > hi[k]) in = false;
    }
    if (!in) continue;
    inside = true;
    float v[3];
    // With the setting on, a grid box also gives one vector throughout, its first sample.
    if ((vol->flags & FX_VECTOR_FIELD_CONSTANT) || constantBoxes) {
      std::memcpy(v, vol->data, sizeof(v));
    } else {
      FX_SampleGrid(vol, q, lo, s, v);
    }
    if (instance->attached) {
      float w[3];
      for (int k = 0; k < 3; ++k)
        w[k] = v[0] * instance->axes[0][k] + v[1] * instance->axes[1][k] + v[2] * instance->axes[2][k];
      std::memcpy(v, w, sizeof(v));
    }
    for (int k = 0; k < 3; ++k) inout[k] += v[k] * instance->strength;
  }
  return inside;
}

bool FX_SampleVectorField(const FxVectorFieldInstance* instance, const float* p, uint32_t kind, float* inout) {
  return FX_SampleVectorFieldBoxes(instance, p, kind, FX_ConstantBoxes(), inout);
}

bool FX_SampleVectorFields(const float* p, float* out, uint32_t count, const uint32_t* indices, uint32_t kind) {
  out[0] = out[1] = out[2] = 0.0f;
  bool inside = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Indices may have been gathered earlier: those past the table are skipped here, and slots
    // freed since then by the inUse test.
    if (indices[i] >= FX_VECTOR_FIELD_INSTANCE_LIMIT) continue;
    const FxVectorFieldInstance* v = &s_vectorFields.instances[indices[i]];
    if (v->inUse && FX_SampleVectorField(v, p, kind, out)) inside = true;
  }
  return inside;
}

// Every box holds at least one sample (a constant's vector); a grid's cells are positive and
// finite so that the cell index of a point is a number.
bool FX_ValidateVectorField(const VectorField* field, uint32_t* outBadVolume) {
  // A zone may count boxes it does not carry.
  if (field->volumeCount && !field->volumes) {
    *outBadVolume = 0;
    return false;
  }
  for (uint32_t b = 0; b < field->volumeCount; ++b) {
    const VectorFieldVolume& vol = field->volumes[b];
    bool good = vol.data && vol.width && vol.depth && vol.height;
    if (good && !(vol.flags & FX_VECTOR_FIELD_CONSTANT)) {
      // Constant boxes are exempt because their cell size is not read when they are sampled.
      for (float c : vol.cellSize) good = good && std::isfinite(c) && c > 0.0f;
    }
    for (int k = 0; k < 3 && good; ++k) good = std::isfinite(vol.mins[k]) && std::isfinite(vol.maxs[k]);
    if (!good) {
      *outBadVolume = b;
      return false;
    }
  }
  // outBadVolume is written only on failure.
  return true;
}
