#pragma once
// Small effects services: the sight test through sight-blocking elements, the spot-light owners,
// and the per-frame post-light and sprite lists the client game fills for the drawing job.

#include <cstdint>

struct DObj;
struct Material;

constexpr int FX_POST_LIGHT_LIMIT = 96;
constexpr int FX_SPRITE_LIMIT = 50;
constexpr float FX_SIGHT_CLEAR_MIN = 0.0001f;

struct FxPostLight {
  float begin[3];
  float end[3];
  float radius;
  float color[4];
  uint32_t word;
  Material* material;
};

constexpr uint32_t FX_SPRITE_LIFT = 1;
constexpr uint32_t FX_SPRITE_SIZE_PER_DISTANCE = 2;

struct FxSprite {
  Material* material;
  float position[3];
  float color[4];
  float minScreenSize;
  float size;
  uint32_t flags;
};

struct FxPostLightList {
  FxPostLight lights[FX_POST_LIGHT_LIMIT];
  int count;
};

struct FxSpriteList {
  FxSprite sprites[FX_SPRITE_LIMIT];
  int count;
};

float FX_SightTransmittance(int localClient, const float* from, const float* to);
bool FX_IsSightClear(int localClient, const float* from, const float* to);
// How many sight blockers the read list holds now: a caller testing many segments in one frame
// asks once and skips the tests (and their lock) while there are none.
int FX_SightBlockerCount(int localClient);
// Swaps the sight-blocker read and write lists and empties the new write list (the update).
void FX_SwapSightBlockerLists(int localClient);
// The model instances of the spot-light effects' bolt entities (null when not bolted), in slot
// order; returns how many spot-light effects there are.
int FX_GetSpotLightOwners(int localClient, const DObj* out[2]);

void FX_AddPostLight(const FxPostLight* entry);
void FX_ClearPostLights();
const FxPostLightList* FX_GetPostLights();
void FX_AddSprite(const FxSprite* entry);
void FX_ClearSprites();
const FxSpriteList* FX_GetSprites();
