#pragma once
// Sight lines: script brush models (spawnflag 2) that block the lines of sight between nodes
// while they are present. The map compiler stores, per group of sight lines, the bytes of the
// visibility, fast-visibility and exposure tables for each state of the group; switching a sight
// line copies the spans of the records that depend on it into the tables, in place. Server
// thread only.

#include <cstdint>

struct GameEntity;

constexpr int PATH_MAX_SIGHT_LINES = 32;
constexpr uint32_t PATH_SIGHT_LINE_SPAWNFLAG = 0x2;
constexpr int PATH_SIGHT_LINE_TARGETS = 3;  // visBits, visRows, exposure

// Patch records, little-endian: recordBytes, relevantMask, variantCount, variantMasks[count],
// then per present target: spanTableBytes, variantBytes, spans (u16, skip and copy lengths in
// turn), variantCount × variantBytes bytes.
constexpr uint32_t PATH_SIGHT_PATCH_HEAD_BYTES = 12;
constexpr uint32_t PATH_SIGHT_SECTION_HEAD_BYTES = 8;

struct SightLineTable {
  int32_t count;
  uint32_t entities[PATH_MAX_SIGHT_LINES];
};

// Finds the level's sight lines (all enabled) and patches the tables to match.
void Path_InitSightLines();
// Clears the table and the targets without touching the data.
void Path_ClearSightLines();
// False when the entity is not a sight line; true without effect when the map has no patches.
bool Path_SetSightLineEnabled(GameEntity* ent, bool enable);
// The index of the entity's sight line, -1 when it is none.
int Path_FindSightLine(const GameEntity* ent);
uint32_t Path_GetSightLineMask();
void Path_SetSightLineMask(uint32_t mask);
const SightLineTable* Path_GetSightLineTable();
// The archived table and mask over the level's own: the tables are patched to the mask. False
// when the table names an entity that is no sight line of this level.
bool Path_RestoreSightLines(const SightLineTable* table, uint32_t mask);
// Copies the variants of the records whose sight lines changed; returns newMask.
uint32_t Path_ApplySightLinePatches(uint32_t oldMask, uint32_t newMask);
// False with the reason when the patch data does not fit the tables: every record's size, the
// variant count, every section's sizes and every span are checked before a byte is copied.
bool Path_CheckSightLinePatches(const uint8_t* patches, uint32_t bytes, const uint32_t* targetSizes, char* why,
                                int whySize);
