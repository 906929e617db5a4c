#pragma once
// Effect definitions built in code, and a fixture with a fresh effects system, for the effects
// tests.

#include <gtest/gtest.h>

#include <vector>

#include "fx/fx_create.h"
#include "fx/fx_spawn.h"
#include "fx/fx_types.h"
#include "render/frontend/r_warnings.h"

// Builds definitions in code: looping, one-shot and emitted element groups in that order.
struct DefBuilder {
  std::vector<EffectElemDef> elems;
  uint32_t counts[3] = {};
  EffectDef def{};
  EffectElemDef& Add(int group, uint8_t type, uint32_t lifeBase = 1000) {
    EffectElemDef e{};
    e.type = type;
    e.lifeBase = lifeBase;
    e.visualCount = 1;
    size_t at = 0;
    for (int g = 0; g <= group; ++g) at += counts[g];
    elems.insert(elems.begin() + static_cast<long>(at), e);
    ++counts[group];
    return elems[at];
  }
  const EffectDef* Build(uint32_t loopingLife = 0) {
    def.loopingLife = loopingLife;
    for (int g = 0; g < 3; ++g) def.elemCounts[g] = counts[g];
    def.elems = elems.data();
    return &def;
  }
};

class FxSystemTestBase : public ::testing::Test {
 protected:
  static constexpr float kOrigin[3] = {10, 20, 30};
  static constexpr Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  void SetUp() override {
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    sys->time = 100;
    R_SetWarningSink([](int, const char*) {});
  }
  void TearDown() override {
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
  }
  int ListLength(uint32_t head) const {
    int n = 0;
    for (uint32_t h = head; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE]) ++n;
    return n;
  }
  // Plays the definition and creates it at once; null when creation refused it.
  FxEffect* PlayAndCreate(const EffectDef* def, int32_t time = 100) {
    const int before = sys->endActive;
    FX_PlayEffect(0, def, time, kOrigin, kAxis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    if (sys->endActive == before) return nullptr;
    return FX_EffectFromHandle(sys, sys->ring[before % FX_EFFECT_LIMIT]);
  }
  int Refs(const FxEffect* e) const { return e->status.load() & FX_STATUS_REF_MASK; }
  EffectSystem* sys = nullptr;
};
