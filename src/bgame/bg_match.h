#pragma once
// Match switches that client, server and menus decide alike: whether bots and agents run and
// with which connect type, difficulty and team limits; the checksum chain over the data tables
// that client and server compare at connect; and the spawn-point changes of the spawn table.

#include <cstdint>

struct StringTable;

constexpr uint32_t BG_DVAR_BOTS_OVERRIDE = 0x8DA26386;
constexpr int BG_BOT_TEAM_COUNT = 2;
constexpr uint32_t BG_DROP_CONTENT_MASK = 0x2814011;
constexpr float BG_DROP_RAISE = 128.0f;
constexpr float BG_DROP_DEPTH = 262144.0f;
constexpr int BG_SPAWN_KEY_SIZE = 256;
constexpr int BG_DATA_TABLE_COUNT = 8;
// The tables whose checksums chain after the fast file of the day's, in this order.
extern const char* const g_dataTableChecksumNames[BG_DATA_TABLE_COUNT];

bool BG_AgentsEnabled();
bool BG_BotsEnabled();
bool BG_BotsEnabledNoAgents();
bool BG_AreBotsAllowed();
bool BG_BotsOverride();
int BG_GetBotsConnectType();
// 0 for a team other than 0 and 1.
int BG_GetBotsDifficulty(int team);
int BG_GetBotsTeamLimit(int team);
// Into the editable match rules; negative values are stored as 0, values above a byte as 255.
void BG_SetBotsConnectType(int value);
void BG_SetBotsDifficulty(int team, int value);
void BG_SetBotsTeamLimit(int team, int value);

uint32_t BG_GetDataTableChecksum();

// False drops the spawn point; true keeps it, moved when its row says "move". Each name output
// may be null; each is set only from a cell that names a known script string. A position cell
// that is not a number is a drop error naming the table and the row.
bool BG_GetSpawnModification(const StringTable* table, const char* name, int number, uint32_t match,
                             float* origin, float* angles, uint32_t* name1, uint32_t* name2, uint32_t* name3,
                             bool onClient);
// Settles a point on the ground below it with the standing player box: the client game's
// trace when onClient, the game logic's otherwise.
void BG_DropToGround(float* origin, bool onClient);
