#pragma once
// What others see and hear of a shot: flashes, recoil of the own view, tracers or beams, the
// entity's muzzle-flash and brass flags, the fire sound with its compass blip, and the rumble.

#include <cstdint>

struct ClientEntity;
struct EntityState;
struct PlayerState;
struct XModel;
struct DObj;

constexpr int CG_NO_TARGET_CLIENT = -1;
constexpr int CG_COMPASS_FIRE_DEFAULT_MS = 1500;

bool CG_IsLeftHandFireEvent(int event);
bool CG_IsLastShotFireEvent(int event);

void CG_FireWeapon(int localClientNum, ClientEntity* cent, int event, int targetClient, const char* flashTag,
                   uint32_t weaponOverride, bool altOverride, int variant, bool own, bool withSound, int reserved,
                   uint8_t secondBarrel);
void CG_FireWeaponEntityEffects(int localClientNum, ClientEntity* cent, const char* flashTag, uint32_t weapon,
                                bool alternate, int variant, bool own);
void CG_PlayWeaponFireSound(int localClientNum, ClientEntity* cent, int event, const char* flashTag, const DObj* model,
                            uint32_t weapon, bool alternate, bool own, bool left);
int32_t CG_PlayFireSoundOnce(int localClientNum, ClientEntity* cent, uint32_t weapon, const char* flashTag, bool own,
                             bool alternate, bool ownHelicopterTurret, bool lastShot, int viewModelIndex,
                             int32_t startMs, bool loop);
void CG_PlayFireRumble(int localClientNum, const EntityState* es, uint32_t weapon, bool alternate, bool own);
// The weapon's flash on the tag and, when it has one, its second flash on "j_gun"; view picks the
// first-person silenced flash.
void CG_PlayWeaponFireEffects(int localClientNum, int entityNum, uint32_t weapon, bool alternate, const char* tag,
                              bool view);
// A player or agent heard firing shows on the compass for the sound's length, or the default time.
void CG_NotifyEntitySoundOnTracker(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate,
                                   const float* origin, int32_t handle);
bool CG_IsShotShownOnCompass(const PlayerState* predicted, int localClientNum, const ClientEntity* cent,
                             uint32_t weapon, bool alternate, const float* shotOrigin);

