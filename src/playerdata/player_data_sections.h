#pragma once
// The player-data sections of a client's stats ("rankedMatchData", "privateMatchData",
// "commonData" and three more): each with its DDL definition, root state, x31 name hash and byte
// offset in the combined data.

#include <cstdint>

#include "core/text/ddl_buffer.h"

constexpr int PLAYERDATA_SECTION_COUNT = 6;
constexpr int PLAYERDATA_SECTION_INVALID = 7;
constexpr int PLAYERDATA_SECTION_RANKED = 0;
constexpr int PLAYERDATA_SECTION_PRIVATE = 1;
constexpr int PLAYERDATA_SECTION_COMMON = 4;

struct PlayerDataSection {
  const char* name;
  const DDLDef* ddlDef;
  DDLState root;
  uint32_t nameHash;
  int32_t byteOffset;
};

// h = h * 31 + c over the name's characters (signed bytes).
uint32_t LiveStorage_HashSectionNameX31(const char* name);
// A number written in digits is taken as its value, else the x31 hash.
uint32_t LiveStorage_HashSectionName(const char* text);
// Not built yet: the sections are known by name, but none has a definition unless one is set.
int LiveStorage_FindSectionByHash(uint32_t hash);
const DDLDef* LiveStorage_GetSectionDef(int section);
// The section's root state: its member as the table holds it, over the given definition; the
// definition's own root for section 7, a section set without a member, or the setting off.
void LiveStorage_GetSectionRootState(const DDLDef* ddlDef, DDLState* out, int section);
int LiveStorage_GetSectionOffset(int section);
void LiveStorage_SetSectionDef(int section, const DDLDef* ddlDef, int byteOffset);
// Not built yet: 1 when the game is not an online game, else 0 (the private-match setting is
// not registered yet).
int LiveStorage_GetCacSection();
// Not built yet: a controller's stats are the image a test installed, bound as they are for
// every section; without one the player data is not available.
bool LiveStorage_GetPlayerDataRoot(DDLContext* out, int controller, int section);
void LiveStorage_SetPlayerDataForTest(int controller, const DDLContext* context);
// A drop error while the local client is connected (state 3 or more) to a game server that this
// machine does not run: persistent data must not change under a remote server.
void LiveStorage_ErrorIfConnected(int localClient, const char* caller);

// Not built yet: every item of the unlock table is unlocked (lock state 0); reason 0.
struct StringTable;
int LiveStorage_GetItemLockState(int controller, const DDLState* commonData, const DDLState* rankedData,
                                 const StringTable* table, int row, int* reason);

// Not built yet: the player data's bit arrays that the gamer profile mirrors, by the name hash
// of their field. SetUnlockBit writes the ranked data and mirrors the value into the profile;
// SetPrivateCommonBit writes the private-match source's common data, only when the value
// differs. No controller has player data yet: both do nothing.
void LiveStorage_SetUnlockBit(int controller, uint32_t fieldHash, int index, bool value);
void LiveStorage_SetPrivateCommonBit(int controller, uint32_t fieldHash, int index, bool value);
// Not built yet: the controller's experience, an integer field of a section (by name hash),
// whether the stats are valid, and a common-data integer field write.
int LiveStorage_GetExperience(int controller);
int LiveStorage_GetRankedInt(int controller, uint32_t fieldHash);
bool LiveStorage_AreStatsValid(int controller);
// Not built yet: the lock state of a row of the unlock table for the local client's player data
// (0 unlocked), the controller's by LiveStorage_GetItemLockState. Tests set the rows' states and
// whether the stats are valid in place of player data; a row beyond them reads 0.
int LiveStorage_GetItemLockStateForClient(int localClient, const StringTable* table, int row);
void LiveStorage_SetStandInLockStates(int controller, bool statsValid, const uint8_t* states, int count);
void LiveStorage_SetCommonInt(int controller, uint32_t fieldHash, int value);
