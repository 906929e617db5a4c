#pragma once
// The client game's level sound tables: alias lists looked up once per level by names made of
// a prefix, a surface type name and a suffix, with their fallbacks. Of the level's tables these
// are the movement ones (footsteps, gear rattles, mantles) and the fly-by ranges.

#include <cstdint>

#include "physics/phys_preset.h"

struct SndAliasList;

constexpr int CG_SURFACE_TYPE_COUNT = 53;
constexpr int CG_MANTLE_TIMING_ROWS = 15;
constexpr int CG_WHIZBY_MAX = 128;
constexpr int CG_MELEE_NAMED_SLOTS = 12;
constexpr int CG_MELEE_SOUND_SLOTS = CG_MELEE_NAMED_SLOTS + CG_SURFACE_TYPE_COUNT;  // 65
constexpr int CG_MELEE_WEAPONS = 200;
constexpr int CG_COLLISION_GROUPS_MAX = 128;
constexpr int CG_COLLISION_GROUP_NAME_SIZE = 64;
constexpr const char* CG_MANTLE_TIMING_TABLE = "sounddata/mantle_timing.csv";

struct CgSurfaceTable {
  SndAliasList* entries[CG_SURFACE_TYPE_COUNT];
};

// Right foot first, then left.
struct CgFootstepTable {
  CgSurfaceTable feet[2];
};

struct CgWhizbyTable {
  SndAliasList* primary[CG_WHIZBY_MAX];
  SndAliasList* secondary[CG_WHIZBY_MAX];
  uint32_t count;
};

// The collision sounds of the physics presets that share a collision-sound prefix.
struct CgCollisionGroup {
  char name[CG_COLLISION_GROUP_NAME_SIZE];  // the prefix, at most 63 characters
  CgSurfaceTable surfaces;
  PhysCollisionSoundValues values;  // the first preset's of the group
};

// A flesh variant set of a bullet prefix ("bullet_small" ...), with its fallbacks applied.
struct CgFleshSounds {
  SndAliasList* player;
  SndAliasList* playerHead;
  SndAliasList* playerFatal;
  SndAliasList* playerFatalHead;
  SndAliasList* nonPlayer;
  SndAliasList* nonPlayerFatalHead;
};

// Empty prefix: every entry "collision_default"; otherwise "<P>_default", and with the
// per-surface switch each loaded "<P>_<surface>" in its place.
void CG_BuildSurfaceTable(const char* prefix, bool perSurface, CgSurfaceTable* out);
// With the switch, "<P>_<surface>_r" and "_l" over "<P>_default_r" and "_l"; otherwise one
// plain table in both feet.
void CG_BuildFootstepTable(const char* prefix, bool leftRight, CgFootstepTable* out);
void CG_BuildWhizbyTable(const char* prefix, CgWhizbyTable* out);
void CG_BuildFleshImpactSounds(const char* prefix, CgFleshSounds* out);
// The movement tables, the mantle timing and the fly-by ranges, whose counts go to the sound
// system.
void CG_RegisterLevelSounds();
void CG_ClearLevelSounds();
// The loaded physics presets' collision groups; each preset's impact sound class becomes the
// index of its group.
void CG_RegisterCollisionSounds();
const CgCollisionGroup* CG_GetCollisionSoundGroup(uint32_t index);
// A registered single list ("null", "uav_ping", "breath_sprint_inhale_lvl1" ...); null when not
// registered or missing.
SndAliasList* CG_GetLevelSound(const char* name);

// The table of a registered step prefix ("step_walk", "step_walk_plr" ...); feet[1] is the left
// foot's for the local player's left/right tables. Null for a name not registered.
const CgFootstepTable* CG_GetStepSoundTable(const char* prefix);
// A registered gear rattle alias list by name; null when not registered or missing.
SndAliasList* CG_GetGearSound(const char* name);
SndAliasList* CG_GetMantleSound(int index);
float CG_GetMantleSoundTime(int index);
const CgWhizbyTable* CG_GetWhizbyTable(int range);
// The impact surface table of a registered prefix ("bullet_small", "bullet_large_exit",
// "beam_hit" ...): the alias of the surface type, null for a prefix not registered or a surface
// outside 0..52.
SndAliasList* CG_GetImpactSurfaceSound(const char* prefix, int surfaceType);
// The flesh variant set of "bullet_small", "bullet_large", "bullet_ap" or "bulletspray_small".
const CgFleshSounds* CG_GetFleshImpactSounds(const char* prefix);
// The beam whizby pair of a band (0 near, 1 medium, 2 far).
void CG_GetBeamWhizbyPair(int band, SndAliasList** outFirst, SndAliasList** outSecond);
// Slot 0..64 of the weapon's melee sound set: 12 named slots, then the "melee_knife_hit"
// surface table; null outside.
SndAliasList* CG_GetMeleeSound(uint32_t weaponIndex, int slot);
// Entry 12 + table x 53 + surface of the set (table 0 is the only table).
SndAliasList* CG_GetMeleeSurfaceSound(uint32_t weaponIndex, int table, int surfaceType);
