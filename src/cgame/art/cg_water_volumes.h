#pragma once
// Physics water volumes: each water volume of the level's physics world map becomes a body of
// its own in every client physics world; before each step the bodies touching it are lifted and
// slowed, and splash when they hit the surface fast enough. A volume may follow an entity's
// height.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct EffectDef;

constexpr int CG_MAX_WATER_VOLUMES = 34;  // per physics world
constexpr int CG_WATER_WORLDS = 35;        // the client worlds and the model worlds
constexpr int16_t CG_WATER_NO_ENTITY = 2047;
constexpr uint32_t CG_WATER_BODY_CONTENTS = 0x0280E491;
constexpr float CG_WATER_FOLLOW_TOLERANCE = 0.0492126f;

enum PhysWaterEffect : int {
  PHYS_WATER_LIGHT_SMALL,
  PHYS_WATER_HEAVY_SMALL,
  PHYS_WATER_LIGHT_MEDIUM,
  PHYS_WATER_HEAVY_MEDIUM,
  PHYS_WATER_LIGHT_LARGE,
  PHYS_WATER_HEAVY_LARGE,
  PHYS_WATER_SURFACE,
  PHYS_WATER_EFFECT_COUNT,
};

// Asset "physwaterpreset".
struct PhysWaterPreset {
  const char* name;
  float flowVelocity[3];
  float buoyancyFactor;
  float linearDragFactor;
  float angularDragFactor;
  float waveHeight;
  float waveScale;  // world units per unit of the wave noise
  float turbulenceFactor;
  float smallSizeLimit;
  float largeSizeLimit;
  float lightSplashSpeed;
  float heavySplashSpeed;
  float surfaceEffectSpeed;
  float surfaceEffectFraction;
  int32_t splashCooldown;  // ms, per body
  const EffectDef* effects[PHYS_WATER_EFFECT_COUNT];
};
static_assert(sizeof(PhysWaterPreset) == 128 && offsetof(PhysWaterPreset, flowVelocity) == 8 &&
              offsetof(PhysWaterPreset, splashCooldown) == 68 && offsetof(PhysWaterPreset, effects) == 72);

// One water volume of the physics world map.
struct PhysWaterVolume {
  const PhysWaterPreset* preset;
  float origin[3];
  uint32_t name;  // script string
  uint16_t shapeIndex;
  uint16_t reserved;
};
static_assert(sizeof(PhysWaterVolume) == 32 && offsetof(PhysWaterVolume, name) == 20 &&
              offsetof(PhysWaterVolume, shapeIndex) == 24);

struct PhysWaterVolumeEntry {
  const PhysWaterPreset* preset;
  const PhysWaterVolume* volume;
  wqBodyHandle body;  // the library's invalid handle when none
  int16_t entityNum;  // CG_WATER_NO_ENTITY none
};

void CG_CreatePhysicsVolumes(int world);
void CG_DestroyPhysicsVolumes(int world);
// Every physics step, under the world's lock, after gravity is set.
void CG_ApplyPhysicsVolumes(int world);
void CG_ApplyPhysicsVolume(int world, const PhysWaterVolumeEntry* entry);
void CG_LinkPhysicsVolume(uint32_t volumeName, int entityNum);
// Once per frame: linked volumes follow their entity's height.
void CG_UpdatePhysicsVolumes();
// The world's entries and their count (null for a world without volumes).
const PhysWaterVolumeEntry* CG_GetPhysicsVolumes(int world, int* count);
// The splash effect slot for a point moving down at that speed on a shape of that size; -1
// for none.
int CG_WaterSplashEffect(const PhysWaterPreset* preset, float downSpeed, float size);
