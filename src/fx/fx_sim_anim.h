#pragma once
// Particle-simulation animation elements: a baked simulation played frame by frame, each
// particle a quad facing the view, all of a frame in one surface.

#include <cstdint>

#include "fx/fx_draw.h"

constexpr uint32_t FX_SIM_ANIM_SORT_LIMIT = 16896;

struct FxSimParticle {
  float position[3];  // in the element's frame
  float width, height, rotation;
  float colour[4];
  float lifeFraction;
};

const ParticleSimAnimFrame* FX_SimAnimFrame(const ParticleSimAnimation* asset, uint32_t frame);
void FX_DecodeSimParticle(const ParticleSimAnimation* asset, const uint16_t* particle, float fraction, FxSimParticle* out);
void FX_WriteSimParticleQuad(FxDrawState* state, const float* colour, const float* left, const float* right,
                             const float* offset, float u0, float v0, float du, float dv, uint32_t normal,
                             uint32_t tangent, float blend, uint32_t firstVertex);
void FX_DrawParticleSimAnimation(FxDrawState* state, const float* right, const float* up, const float* normal);
void FX_DrawParticleSimElem(FxDrawState* state);
// Load-time check of the asset's counts against its data; false with what is wrong.
bool FX_ValidateSimAnimation(const ParticleSimAnimation* asset, const char** outProblem);
