#pragma once
// The client game's level sound tables: alias lists looked up once per level by names made of
// a prefix, a surface type name and a suffix, with their fallbacks. Of the level's tables these
// are the movement ones (footsteps, gear rattles, mantles) and the fly-by ranges.

#include <cstdint>

struct SndAliasList;

constexpr int CG_SURFACE_TYPE_COUNT = 53;
constexpr int CG_MANTLE_TIMING_ROWS = 15;
constexpr int CG_WHIZBY_MAX = 128;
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

// Empty prefix: every entry "collision_default"; otherwise "<P>_default", and with the
// per-surface switch each loaded "<P>_<surface>" in its place.
void CG_BuildSurfaceTable(const char* prefix, bool perSurface, CgSurfaceTable* out);
// With the switch, "<P>_<surface>_r" and "_l" over "<P>_default_r" and "_l"; otherwise one
// plain table in both feet.
void CG_BuildFootstepTable(const char* prefix, bool leftRight, CgFootstepTable* out);
void CG_BuildWhizbyTable(const char* prefix, CgWhizbyTable* out);
// The movement tables, the mantle timing and the fly-by ranges, whose counts go to the sound
// system.
void CG_RegisterLevelSounds();
void CG_ClearLevelSounds();

// The table of a registered step prefix ("step_walk", "step_walk_plr" ...); feet[1] is the left
// foot's for the local player's left/right tables. Null for a name not registered.
const CgFootstepTable* CG_GetStepSoundTable(const char* prefix);
// A registered gear rattle alias list by name; null when not registered or missing.
SndAliasList* CG_GetGearSound(const char* name);
SndAliasList* CG_GetMantleSound(int index);
float CG_GetMantleSoundTime(int index);
const CgWhizbyTable* CG_GetWhizbyTable(int range);
