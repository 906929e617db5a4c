#pragma once
// The player-data sections of a client's stats ("rankedMatchData", "privateMatchData",
// "commonData" and three more): each with its DDL definition, root state, x31 name hash and byte
// offset in the combined data.

#include <cstdint>

#include "core/text/ddl_buffer.h"
#include "playerdata/live_storage_stats.h"

constexpr int PLAYERDATA_SECTION_COUNT = 6;
constexpr int PLAYERDATA_SECTION_INVALID = 7;
constexpr int PLAYERDATA_SECTION_RANKED = 0;
constexpr int PLAYERDATA_SECTION_PRIVATE = 1;
constexpr int PLAYERDATA_SECTION_COMMON = 4;

// The player-data image: commonData (a CRC-32 word and 3716 DDL bytes), then the match data
// (a CRC-32 word and 21076 DDL bytes) that rankedMatchData and privateMatchData share, then
// bytes of no section.
constexpr int PLAYERDATA_IMAGE_SIZE = 37888;
constexpr int PLAYERDATA_COMMON_OFFSET = 0;
constexpr int PLAYERDATA_COMMON_SIZE = 3720;
constexpr int PLAYERDATA_MATCH_OFFSET = 3720;
constexpr int PLAYERDATA_MATCH_SIZE = 21080;
constexpr int PLAYERDATA_SECTIONS_END = PLAYERDATA_MATCH_OFFSET + PLAYERDATA_MATCH_SIZE;
constexpr int PLAYERDATA_STATS_PACKET_SIZE = 1240;
// Per source: one section-written flag each for commonData (0), the match data (1) and the
// three empty records.
constexpr int PLAYERDATA_FLAG_COUNT = 5;
static_assert(PLAYERDATA_SECTIONS_END == 24800, "the sections end where the spare bytes begin");

struct PlayerDataSection {
  const char* name;
  const DDLDef* ddlDef;
  DDLState root;
  uint32_t nameHash;
  uint32_t byteOffset;
  uint32_t byteSize;
  uint32_t statsPacketMask;
};

// h = h * 31 + c over the name's characters (signed bytes).
uint32_t LiveStorage_HashSectionNameX31(const char* name);
// A number written in digits is taken as its value, else the x31 hash.
uint32_t LiveStorage_HashSectionName(const char* text);
// The first section of that name hash, else 7 (hash 0 finds the first empty record, 2).
int LiveStorage_GetSectionForNameHash(uint32_t hash);
// The first section holding the image byte, else 7.
int LiveStorage_GetSectionForOffset(uint32_t byteOffset);
const DDLDef* LiveStorage_GetSectionDef(int section);
uint32_t LiveStorage_GetSectionSize(int section);
uint32_t LiveStorage_GetSectionDDLSize(int section);
uint32_t LiveStorage_GetSectionStatsPacketMask(int section);
// The section-written flag of a section: 0 commonData, 1 the match data, 2..4 the empty ones.
int LiveStorage_GetSectionFlagIndex(int section);
// The section's root state: its member as the table holds it, over the given definition; the
// definition's own root for section 7, a section set without a member, or the setting off.
void LiveStorage_GetSectionRootState(const DDLDef* ddlDef, DDLState* out, int section);
uint32_t LiveStorage_GetSectionOffset(int section);
// Tests: a section over a definition of their own, its root the definition's root.
void LiveStorage_SetSectionDef(int section, const DDLDef* ddlDef, int byteOffset);
// Not built yet: 1 when the game is not an online game, else 0 (the private-match setting is
// not registered yet).
int LiveStorage_GetCacSection();
// The section's DDL bytes in the source's image (null while that image is not valid), for the
// current source, and the section's checksum word (no validity test).
uint8_t* LiveStorage_GetSectionData(int controller, int section, int source);
uint8_t* LiveStorage_GetSectionDataForCurrentSource(int controller, int section);
uint8_t* LiveStorage_GetSectionStart(int controller, int section, int source);
// Binds a context over the section of that source's image, opening or creating its DDL buffer;
// every write through it marks the section written. False without a definition or a valid image.
bool LiveStorage_GetPlayerDataRootForSource(DDLContext* out, int controller, int section, int source);
// The same over the controller's current source.
bool LiveStorage_GetPlayerDataRoot(DDLContext* out, int controller, int section);
void LiveStorage_OnPlayerDataWritten(DDLContext* context, void* userData, uint32_t bitOffset, uint32_t bitCount);
// Sets, in a bitmap of one bit per image byte, the bits of every byte the member at the state
// covers (the byte after its last bit included). A null bitmap does nothing.
bool LiveStorage_MarkChangedBytes(const DDLState* state, uint8_t* bitmap, int section);
// Tests: a context of their own in place of the controller's image, for every section.
void LiveStorage_SetPlayerDataForTest(int controller, const DDLContext* context);
// A drop error while the local client is connected (state 3 or more) to a game server that this
// machine does not run: persistent data must not change under a remote server.
void LiveStorage_ErrorIfConnected(int localClient, const char* caller);

struct StringTable;

int LiveStorage_GetExperience(int controller);
// The "experience" member of ranked data bound in context (0 when the layout has none).
int LiveStorage_ReadExperience(const DDLContext* context);
