#pragma once
// What a bullet or beam leaves where it hits, and the world's reaction to an explosion: the
// impact effect and sound by surface, the hit-client sounds, tracer and whizby, and the
// explosion-wave list.

#include <cstdint>

struct ClientEntity;
struct EntityState;
struct TraceResult;

constexpr uint32_t CG_IMPACT_NO_CLIENT_HIT = 0x4;  // the pass-through copy of a body hit
constexpr uint32_t CG_IMPACT_NO_EFFECT = 0x800;
constexpr uint32_t CG_DVAR_BLOOD_EFFECTS = 0xD281B0D2;
constexpr uint32_t CG_DVAR_IMPACT_EFFECTS_UNATTACHED = 0x9433AF32;
constexpr int CG_SURFACE_FLESH = 7;
constexpr int CG_SURFACE_GLASS = 9;
constexpr int CG_MAX_EXPLOSION_WAVES = 3;
constexpr int CG_EXPLOSION_WAVE_LIFE_MS = 1000;

struct ClientBulletTrace {
  float fraction;
  uint32_t surfaceFlags;
  int hitEntity;  // 2047 nothing
  float start[3];
  float end[3];
  float hitPos[3];
  float normal[3];
  bool hitSelf;
  int surfaceType;
  bool startSolid;
};

struct CgBulletTraceInput {
  float start[3];
  float end[3];
  int skipEntity;
  int defaultSurface;
};

struct CgExplosionWave {
  float origin[3];
  int32_t time;
  float radius;
  float values[5];
};

void CG_BulletHit(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                  const float* start, const float* end, const float* normal, int surfaceType, int event,
                  uint32_t impactFlags, int extra);
void CG_BulletHitSurface(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                         const float* start, const float* end, const float* normal, int surfaceType, int event,
                         uint32_t impactFlags);
void CG_PlayBulletImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                         const float* end, const float* normal, int surfaceType, int event, uint32_t impactFlags,
                         int extra);
void CG_BulletHitClient(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                        const float* start, const float* end, int surfaceType, int event, uint32_t impactFlags);
// What a hit leaves on the client-side world along the shot: the physics part the model trace
// met (model, fraction 1 for none) takes the bullet, and the dynamic entities between start and
// end take the weapon's damage (perks: the shooter's four perk words).
void CG_BulletHitDynamicEntities(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                                 const float* start, const float* end, int event, const uint32_t* perks,
                                 const TraceResult* model);
void CG_BulletHitClientSound(int localClientNum, const float* position, int surfaceType, int event,
                             uint32_t impactFlags);
void CG_BulletHitClientEvent(int localClientNum, int shooter, uint32_t weapon, bool alternate, const float* start,
                             const float* end, int surfaceType, int event, uint32_t impactFlags);
void CG_BeamHit(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, const float* start,
                const float* end, const float* normal, int surfaceType, uint32_t flags, uint32_t impactFlags,
                int extra);
void CG_PlayBeamImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                       const float* end, const float* normal, int surfaceType, uint32_t impactFlags, int extra);
// A valid entity bound to a scriptable instance takes a hit (the client damages only the parts
// it runs).
void CG_ScriptableTakesHit(int localClientNum, int attacker, int hitEntity, const float* point, const float* direction,
                           uint32_t meansOfDeath, uint32_t weapon, bool alternate);
// A beam's hit on a destructible entity, by the shot's impact class.
void CG_NotifyScriptableImpact(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate,
                               int option, uint32_t impactClass, const float* position, const float* normal, int extra);
// The whizby along a beam's path.
void CG_BulletPathEffects(int localClientNum, int hitEntity, const float* start, const float* end);
// A hit on the shield the local player holds: the view shake, the shield's impact sound just in
// front of the packed hit's point, and the hit queued for the first-person weapon's effect.
void CG_BulletHitShield(int localClientNum, int shooter, uint32_t weapon, bool alternate, int surfaceType,
                        uint32_t flags, uint8_t packedHit);
// The bullet's trace through the world and the client entities (contents 0x0280E831), the
// skip entity never hit.
void CG_TraceBullet(const float* start, const float* end, int skipEntity, TraceResult* out);
void CG_TraceClientBullet(int localClientNum, int shooter, uint32_t weapon, bool alternate,
                          const CgBulletTraceInput* input, ClientBulletTrace* out);
bool CG_ShouldDrawTracer(int localClientNum, int shooter, int hitEntity, uint32_t weapon, bool alternate, int option,
                         int event);
// The world's reactions to an explosion whose own effect and sound have played.
void CG_Explosion(int localClientNum, ClientEntity* cent, int event, const float* origin, uint32_t weapon, bool alt);
// The bullet-hit events as the entity-event table hands them on.
void CG_BulletHitEvent(int localClientNum, ClientEntity* cent, int event, const float* start, const float* normal);

// The surface byte an entity's state carries for its hits; 0 past the impact tables' columns.
int CG_EntitySurfaceType(const EntityState& es);

int CG_GetExplosionWaves(int localClientNum, const CgExplosionWave** out);
void CG_ClearExplosionWaves();
