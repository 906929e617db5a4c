#pragma once
// Particle clouds (one renderer record each) and spark clouds (three, the element now and at two
// earlier moments of the history its update keeps).

#include <cstdint>

#include "fx/fx_draw.h"
#include "fx/fx_draw_walk.h"

struct FxUpdateElem;

// The record kinds: a particle cloud, a spark cloud, a particle-simulation particle.
constexpr int FX_CLOUD_KIND_PARTICLE = 8;
constexpr int FX_CLOUD_KIND_SPARK = 9;
constexpr int FX_CLOUD_KIND_SIM = 10;

bool FX_CloudElemVisible(const FxDrawState* state);
void FX_FillCloudRecord(FxDrawState* state, int kind, GfxParticleCloudData* out);
void FX_FillSparkCloudRecords(FxDrawState* state, const FxElemStateBlock* history, GfxParticleCloudData* records);
// The atlas frame is not written: out keeps the one it held.
void FX_LerpCloudRecord(const GfxParticleCloudData* a, const GfxParticleCloudData* b, float f, GfxParticleCloudData* out);
void FX_DrawCloudElem(FxDrawState* state);
void FX_DrawSparkCloudElem(FxDrawState* state);
void FX_RecordSparkHistory(EffectSystem* system, const FxUpdateElem* u, FxElem* elem, uint32_t elemHandle,
                           GfxParticleCloudData* record);
// The update's history step: a new entry at most every 16.666 ms of the element's life.
void FX_SampleSparkHistory(EffectSystem* system, const FxUpdateElem* u, FxElem* elem, uint32_t elemHandle);
