#pragma once
// Two materials in the sort order (sorted positions 0 and 1), each with one single-pass technique
// in a technique slot the test names, for lists drawn through the run material set-up.

#include <gtest/gtest.h>

#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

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
    }
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    ASSERT_EQ(R_GetSortedMaterial(1), &mats_[1]);
  }
  void Remove() { R_SetMaterialSortSource(nullptr); }
  MaterialPass& Pass(int material) { return Technique(material)->passes[0]; }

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
};
