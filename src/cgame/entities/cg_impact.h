#pragma once
// The effect and sound of an impact or explosion by the weapon's impact type and the surface
// hit, and the push an explosion or a hit gives to players' client-side physics bodies.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct ClientEntity;
struct EffectDef;
struct SndAliasList;

constexpr int CG_IMPACT_SURFACES = 60;     // effect columns, one per surface type
constexpr int CG_IMPACT_ROWS = 18;
constexpr int CG_IMPACT_SURFACE_PLAIN = 7;  // its columns 53..56 are variants
constexpr int CG_IMPACT_PLAIN_COLUMN = 53;
constexpr uint32_t CG_IMPACT_FLAG_WATER = 0x4;
constexpr uint32_t CG_IMPACT_FLAGS_SUPPRESS = 0x18;
constexpr int CG_MAX_RADIUS_ENTITIES = 2048;

// The sound families of the impact types.
enum CgImpactFamily {
  CG_IMPACT_FAMILY_1,
  CG_IMPACT_FAMILY_2,
  CG_IMPACT_FAMILY_3,
  CG_IMPACT_FAMILY_5,
  CG_IMPACT_FAMILY_9,
  CG_IMPACT_FAMILY_10,
  CG_IMPACT_FAMILY_12,
  CG_IMPACT_FAMILY_COUNT
};

struct CgImpactSounds {
  SndAliasList* bySurface[2][CG_IMPACT_SURFACES];  // out of water, in water
  SndAliasList* special;
  SndAliasList* plain;
};

// The level's impact media, filled when the level's media are registered.
struct CgImpactMedia {
  const EffectDef* effects[CG_IMPACT_ROWS * CG_IMPACT_SURFACES];
  CgImpactSounds families[CG_IMPACT_FAMILY_COUNT];
  // The weapons' own sounds of types 8 and 11, when the weapon media give them.
  SndAliasList* (*weaponBounceSound)(uint32_t weapon, bool alt, int surfaceType);
  SndAliasList* (*weaponDudSound)(uint32_t weapon, bool alt);
};
CgImpactMedia* CG_GetImpactMedia();

void CG_GetImpactEffectAndSound(int localClientNum, int entityNum, uint32_t weapon, bool alternate, int surfaceType,
                                uint32_t flags, const EffectDef** outEffect, SndAliasList** outSound);
// The same for a given impact type (1..13).
void CG_GetImpactEffectAndSoundForType(int localClientNum, int entityNum, uint32_t impactType, uint32_t weapon,
                                       bool alternate, int surfaceType, uint32_t flags, const EffectDef** outEffect,
                                       SndAliasList** outSound);

bool CG_IsViewOwnerEntity(int localClientNum, int entityNum);
void CG_ExplosionPushBodies(int localClientNum, bool isCylinder, const float* origin, float innerRadius,
                            float outerRadius, const float* direction, float strength, bool jolt);
// The impulse one body at position gets; false when it gets none. massScale is the body's
// preset mass factor times its preset scale.
bool CG_ExplosionImpulse(bool isCylinder, const float* origin, float innerRadius, float outerRadius,
                         const float* direction, float strength, bool jolt, const float* position, float massScale,
                         float* outImpulse);
void CG_PushEntityBody(int impact, int localClientNum, int entityNum, const float* start, const float* end,
                       uint32_t weapon, bool playSound, uint32_t flags);
void CG_ShieldImpactShake(int localClientNum);
void CG_ShieldSplashShake(int localClientNum);

// The entities of these contents whose link boxes meet the box around the sphere, at most max.
int CG_EntitiesInRadius(int localClientNum, const float* origin, float radius, int* out, int max,
                        uint32_t contentMask);
// The entity's physics world and body (the first movable part of its model's physics record),
// its model preset's mass factor and explosion scale, and its position; false when it has none.
bool CG_GetEntityPhysicsBody(int localClientNum, int entityNum, int* world, wqBodyHandle* body, float* mass,
                             float* scale, float* position);
// Stand-in (cg_impact_stub.cpp).
void CG_PlaySurfaceImpact(int localClientNum, int entityNum, const float* start, const float* end, uint32_t weapon);
