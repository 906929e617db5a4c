#pragma once
// Lasers: beams from a tag of a weapon model along the tag's forward axis, with an optional end
// effect and line light. The level's laser table comes from configstrings; the frame's list
// holds the entities whose laser is on, drawn after the scene's entities were added.

#include <cstdint>

#include "bgame/bg_state.h"

struct ClientEntity;
struct DObj;
struct LaserDef;

constexpr int CG_LASER_TABLE_SIZE = 32;
constexpr int CG_LASER_LIST_LIMIT = 96;
constexpr int CG_CS_LASERS = 4945;  // slot n (1-31) from configstring 4945 + n
constexpr int32_t CG_ENTITY_FLAG_LASER = 0x10000;
constexpr uint32_t CG_LASER_CONTENTS_PLAYER = 0x0280E821;
constexpr uint32_t CG_LASER_CONTENTS = 0x0280E861;
constexpr uint32_t CG_LASER_EXTEND_SURFACES = 0x200C000;
constexpr float CG_LASER_MIN_LIGHT_LENGTH = 4.0f;
constexpr float CG_LASER_TAG_REACH = 8192.0f;  // how far a weapon attachment's beam is traced

struct CgLaserListEntry {
  int16_t entityNum;
  int16_t laserIndex;
};

// A found origin tag: its bone, world origin and axes (axis[0] is the beam's direction).
// The instance is the entity's own or a view model's (the predicted player's gun).
struct CgLaserOrigin {
  uint8_t bone;
  float origin[3];
  float axis[3][3];
};

void CG_RegisterLasers();
void CG_ClearLaserList();
void CG_AddLaserEntity(int localClientNum, int entityNum);
void CG_DrawLaserList(int localClientNum);
// With a player state the view weapon answers for that entity's laser this frame: the list
// leaves it out.
void CG_DrawEntityLaser(int localClientNum, const PlayerState* ps, const ClientEntity* ce, const DObj* obj,
                        const float* viewer, int laserIndex, float rangeOverride);
// The view weapon's laser: the predicted player's, from the right hand's instance, while its
// entity flags have the laser on.
void CG_DrawViewWeaponLaser(int localClientNum, const PlayerState* ps, const ClientEntity* own, const DObj* hand,
                            const float* viewer);
// Null for an index outside the table or an empty slot.
const LaserDef* CG_GetLaserDefForEntity(int localClientNum, const ClientEntity* ce, int laserIndex);
bool CG_FindLaserOriginTag(int localClientNum, const PlayerState* ps, const ClientEntity* ce, const DObj* obj,
                           uint32_t tagName, CgLaserOrigin* out);
void CG_DrawLaserBetweenPoints(int localClientNum, const float* start, const float* end, int entityNum,
                               WeaponValue weapon, bool altMode);
// The beam from origin along dir, traced; ps null for anything but the predicted player.
void CG_DrawLaserBeam(int localClientNum, const float* origin, const float (*axis)[3], const PlayerState* ps,
                      const ClientEntity* ce, const float* viewer, bool hasLight, const LaserDef* def,
                      float rangeOverride);

// Test access: the table slot and the frame list.
const LaserDef* CG_GetLaserSlot(int index);
int CG_GetLaserListCount();
