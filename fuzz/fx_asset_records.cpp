// The effects' assets as zones load them, from outside input: effect definitions with their
// elements, visuals and visual samples, the impact and surface effect tables, lasers and the
// breakable glass of a map's effects world. The input is an unsigned stored zone, or its payload
// alone (so that the mutations fall on the records rather than the container). A zone read whole
// is used as a level start and the effects use it: each effect's elements picked and sampled as
// they spawn and draw, each table walked, each map's glass checked and installed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_states.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sample.h"
#include "fx/fx_types.h"
#include "zone_fuzz_support.h"

namespace {

void Fuzz_Collect(XAssetHeader header, void* user) {
  static_cast<std::vector<void*>*>(user)->push_back(header);
}

std::vector<void*> Fuzz_Assets(uint32_t type) {
  std::vector<void*> list;
  DB_EnumXAssets(type, Fuzz_Collect, &list, false);
  return list;
}

// Each element's visual picked and its look sampled over its life, as spawning and drawing do.
void Fuzz_UseEffect(const EffectDef* def) {
  const int count = FX_ElemDefCount(def);
  for (int i = 0; i < count; i++) {
    const EffectElemDef* e = &def->elems[i];
    for (uint32_t seed = 0; seed < 4; seed++) {
      FX_PickVisual(e, seed * 97);
      for (const float life : {0.0f, 0.5f, 1.0f}) {
        FxVisualSample sample;
        FX_BeginVisualSample(e, nullptr, seed * 97, life, &sample);
        FxVisualState state = {};
        FX_SampleSizes(&sample, &state);
        FX_SampleExtraValues(&sample, &state);
        FX_SampleColourAndRotation(&sample, 1000.0f, &state);
      }
    }
    // The element records are packed to 4 bytes: each pointer is read on its own.
    for (int k = 0; k < 3; k++) {
      const EffectDef* child = e->effects[k];
      if (child && child != def) (void)FX_ElemDefCount(child);
    }
  }
}

void Fuzz_UseAssets() {
  for (void* asset : Fuzz_Assets(ASSET_TYPE_FX)) {
    const auto* def = static_cast<const EffectDef*>(asset);
    if (def->name) FX_FindEffectDef(def->name);
    Fuzz_UseEffect(def);
  }
  for (void* asset : Fuzz_Assets(ASSET_TYPE_IMPACTFX)) {
    const auto* impact = static_cast<const ImpactFx*>(asset);
    for (int s = 0; impact->table && s < IMPACT_FX_SURFACES; s++) {
      for (int k = 0; k < IMPACT_FX_TABLE_COUNT; k++) {
        const EffectDef* e = impact->table[s].effects[k];
        if (e) (void)FX_ElemDefCount(e);
      }
    }
  }
  for (void* asset : Fuzz_Assets(ASSET_TYPE_SURFACEFX)) {
    const auto* surface = static_cast<const SurfaceFx*>(asset);
    for (int t = 0; surface->table && t < SURFACE_FX_TABLE_COUNT; t++) {
      for (int k = 0; k < SURFACE_FX_SURFACES; k++) {
        const EffectDef* e = surface->table->effects[t][k];
        if (e) (void)FX_ElemDefCount(e);
      }
    }
  }
  // A map's glass as a level start installs it; a bad one is the check's drop error.
  for (void* asset : Fuzz_Assets(ASSET_TYPE_FX_MAP)) {
    const XAsset named = {ASSET_TYPE_FX_MAP, asset};
    const char* name = DB_GetXAssetName(&named);
    ComErrorJumpPoint jumpPoint;
    try {
      if (name && Glass_LoadMap(name, false)) CG_InitGlassStates(0, true);
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
    CG_ShutdownGlassStates(0);
    Glass_SetSystem(nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_InitZoneReader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_ReadPayloadAndUse(data, size, Fuzz_UseAssets);
  return 0;
}
