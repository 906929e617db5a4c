#pragma once
// What lists drawn through the run material set-up and the model draws need: two materials in
// the sort order, and a model surface's record in the frame's scene surface area.

#include <gtest/gtest.h>

#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_model_surfaces.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

// Calls draw() with the back end as a draw job recording a frame's list ahead may find it: no
// frame yet, then `before`, the frame before; the back end holds no frame afterwards.
template <typename Draw>
void ForEachBackEndFrameAheadOfTheList(GfxBackEndData* before, Draw draw) {
  const struct {
    const char* what;
    GfxBackEndData* backEnd;
  } cases[] = {{"no frame", nullptr}, {"the frame before", before}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    R_GetBackEndState()->frame = c.backEnd;
    draw();
  }
  R_GetBackEndState()->frame = nullptr;
}

// Begins a scene-surface frame and writes the record of one rigid surface placed at x, as the
// front end writes it; the frame record gets the area's half and `key` the model entry's bits
// naming the record. False when the area refused it.
inline bool AddTestSceneSurfaceRecord(const XModelSurface* surface, float x, GfxBackEndData* frame, uint64_t* key) {
  R_BeginSceneSurfaceFrame();
  const GfxPlacement placement = {{0, 0, 0, 1}, {x, 0, 0}, 1.0f};
  uint32_t entry = 0;
  if (!R_AddSurfaceBlock(&entry, surface, 1, nullptr, &placement, 1.0f, nullptr, 0.0f, false, 0, 0)) return false;
  uint32_t bytes;
  frame->frameIndex = R_GetSceneSurfaceAreaHalf(0, &bytes) == R_GetSceneSurfaceArea() ? 0 : 1;
  *key = uint64_t{entry >> 16} << 20;
  return true;
}

// Writes a surface record and its bone records to the scene surface buffer; returns the key's
// word-index bits.
inline uint64_t AddSurfaceRecord(const GfxSkinnedSurfaceRecord& rec, const GfxRigidBoneRecord* bones = nullptr,
                                 int boneCount = 0) {
  const int32_t at = R_AllocSceneSurfaceBytes(static_cast<uint32_t>(sizeof(rec) + boneCount * sizeof(GfxRigidBoneRecord)));
  if (at < 0) {
    ADD_FAILURE() << "the scene surface buffer is full";
    return 0;
  }
  memcpy(R_GetSceneSurfaceBuffer() + at, &rec, sizeof(rec));
  if (boneCount) memcpy(R_GetSceneSurfaceBuffer() + at + sizeof(rec), bones, boneCount * sizeof(GfxRigidBoneRecord));
  return uint64_t(at / 4) << 20;
}

// Two materials in the sort order (sorted positions 0 and 1), each with one single-pass technique
// in a technique slot the test names.
class SortedTestMaterials {
 public:
  static constexpr int kCount = 2;
  // Sorts the materials; `slot` is the technique type whose slot holds their technique.
  void Install(uint32_t slot) {
    s_current = this;
    static const char* const names[kCount] = {"m0", "m1"};
    for (int i = 0; i < kCount; i++) {
      Material& m = mats_[i];
      m.info.name = names[i];
      m.info.bytes9[0] = static_cast<uint8_t>(i + 1);  // sort group
      MaterialTechnique* t = Technique(i);
      t->name = "lit";
      t->passCount = 1;
      sets_[i].techniques[slot] = t;
      m.techniqueSet = &sets_[i];
      // The pass's fixed-function state: the set-up binds it.
      m.stateTable = &states_[i];
      m.stateCount = 1;
    }
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    ASSERT_EQ(R_GetSortedMaterial(1), &mats_[1]);
  }
  // Also when a test ends early: no sort source outlives its materials.
  ~SortedTestMaterials() {
    if (s_current == this) Remove();
  }
  void Remove() {
    R_SetMaterialSortSource(nullptr);
    s_current = nullptr;
  }
  MaterialPass& Pass(int material) { return Technique(material)->passes[0]; }
  Material& At(int material) { return mats_[material]; }

 private:
  struct TechniqueBytes {
    alignas(8) uint8_t bytes[sizeof(MaterialTechnique) + sizeof(MaterialPass)];
  };
  MaterialTechnique* Technique(int i) { return reinterpret_cast<MaterialTechnique*>(techniques_[i].bytes); }
  static Material* MaterialAt(uint32_t i) {
    const uint32_t k = i - R_MATERIAL_OVERRIDE_COUNT;
    return i >= R_MATERIAL_OVERRIDE_COUNT && k < kCount ? &s_current->mats_[k] : nullptr;
  }
  static inline SortedTestMaterials* s_current = nullptr;
  Material mats_[kCount] = {};
  TechSet sets_[kCount] = {};
  TechniqueBytes techniques_[kCount] = {};
  MaterialStateEntry states_[kCount] = {};
};
