#pragma once
// An element's look at an age: the visual-state graph of its definition sampled between two of
// its samples and blended by the element's fixed random values, the tint by the effect's
// lighting, and the orientation of elements that slow to rest.

#include <cstdint>

#include "fx/fx_system.h"

// A visual sample is a lower and an upper half of FX_SAMPLE_HALF floats each.
constexpr int FX_SAMPLE_HALF = 14;
constexpr int FX_SAMPLE_FLOATS = 2 * FX_SAMPLE_HALF;
constexpr uint32_t FX_ELEM_SEPARATE_SIZE_1 = 1u << 28;

struct FxVisualSample {
  float fraction;
  float rest;  // 1 - fraction
  const EffectElemDef* elemDef;
  const FxEffect* effect;
  const float* sample;  // sample i
  const float* next;    // sample i + 1; sample i itself for a graph of one sample
  uint32_t seed;
  float alphaScale[2];
};

struct FxVisualState {
  float colour[4];
  float colour2[3];
  float rotation;
  float size[2];
  float scale;
  float valueA;
  float valueB;
};

void FX_BeginVisualSample(const EffectElemDef* elemDef, const FxEffect* effect, uint32_t seed, float lifeFraction,
                          FxVisualSample* out);
// Colours, rotation and alpha; returns the element's visual (null without visuals).
const EffectVisual* FX_SampleColourAndRotation(const FxVisualSample* sampler, float lifespanMsec, FxVisualState* out);
void FX_SampleSizes(const FxVisualSample* sampler, FxVisualState* out);
void FX_SampleScale(const FxVisualSample* sampler, FxVisualState* out);
void FX_SampleExtraValues(const FxVisualSample* sampler, FxVisualState* out);
void FX_ClearExtraValueA(FxVisualState* out);
void FX_TintColourByEffectLight(const FxVisualSample* sampler, float* colour, const EffectElemDef* elemDef);
// The age an element resting since restByte / 255 of its life is drawn at.
float FX_EaseRestTime(float age, float lifespan, uint8_t restByte);
void FX_GetElemAxes(const EffectElemDef* elemDef, uint32_t seed, const float (*frameAxes)[3], float time,
                    float* outAngles, float (*outAxes)[3]);
