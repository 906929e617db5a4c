#pragma once
// The game state, the content consistency checks, the clients' stats and the match data that
// rides in snapshot messages.

#include <cstdint>

struct NetMsg;
struct ServerClient;

constexpr int SV_GAMESTATE_SIZE = 0x20000;
constexpr int SV_STAT_MESSAGE_SIZE = 1020;
constexpr int SV_STATS_SENT_BYTES = 37884;  // the last four bytes of the stats are never sent
constexpr int SV_STAT_RUN_MAX = 255;
constexpr int SV_STAT_RUN_GAP = 2;
constexpr int SV_MAX_PURE_CHECKSUMS = 97;
constexpr int SV_MATCH_DATA_SIZE = 1744;
constexpr int SV_MATCH_DATA_INTERVAL = 1000;
constexpr int SV_MAX_PLAYER_VALUES = 54;
constexpr uint8_t SV_STAT_MESSAGE_BYTE = 'G';

void SV_SendClientGameState(ServerClient* client);
void SV_WriteGameState(ServerClient* client, NetMsg* msg);
void SV_WriteConfigstrings(NetMsg* msg);
void SV_SendStatChanges(int clientNum);
// Marks a byte range of the client's stats changed (the game's write notify).
void SV_MarkStatsChanged(int clientNum, int offset, int length);
// The "cp" and "ffcs" commands: compare the client's checksums.
void SV_CheckPureList(ServerClient* client);
void SV_CheckFastFileChecksums(ServerClient* client);
// Not built yet: the client's server-side copy of a player-data section bound to its definition;
// false when there is none.
struct DDLContext;
bool SV_GetClientPlayerDataContext(int clientNum, int section, DDLContext* out);
void SV_StartMatchData(int clientNum);
// True when the block was written.
bool SV_WriteMatchData(ServerClient* client, NetMsg* msg);
bool SV_SetPlayerValue(int clientNum, int value);
// The stored value of a player id; false when the table has none for it.
bool SV_FindPlayerValue(uint64_t playerId, int16_t* out);
void SV_ClearPlayerValues();
// The match data the game keeps (its name and 1744 bytes).
void SV_SetMatchData(const char* name, const uint8_t* data);
