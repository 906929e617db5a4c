#pragma once
// The server's settings and console commands, the client slots and their counts, and the
// slot queries the other server modules share.

#include <cstdint>

#include "server/sv_client_kick.h"

struct Dvar;
struct ServerClient;

// Settings of the server (registered by SV_Init, by name hash).
constexpr uint32_t SV_DVAR_GAME_TYPE = 0x8B8C71AD;
constexpr uint32_t SV_DVAR_GAME_MODE_1 = 0xE2153CF7;
constexpr uint32_t SV_DVAR_GAME_MODE_2 = 0xC4595650;
constexpr uint32_t SV_DVAR_PUBLISHED_FLAG = 0x25DB28BE;
constexpr uint32_t SV_DVAR_PROTOCOL = 0x24525655;
constexpr uint32_t SV_DVAR_MAP_NAME = 0x86B15458;
constexpr uint32_t SV_DVAR_CLIENT_MAP_NAME = 0x64DE9623;  // the core's map-name setting
constexpr uint32_t SV_DVAR_MAP_INDEX = 0x7608DFAE;
constexpr uint32_t SV_DVAR_PUBLISHED_PRIVATE_SLOTS = 0x18AE4707;
constexpr uint32_t SV_DVAR_MAX_CLIENTS = 0x1EB0FF97;
constexpr uint32_t SV_DVAR_PRIVATE_SLOTS = 0x7C101FBE;
constexpr uint32_t SV_DVAR_MAX_CLIENTS_LIMIT = 0x819A59B6;
constexpr uint32_t SV_DVAR_HOST_NAME = 0xD6B0695E;
constexpr uint32_t SV_DVAR_MIGRATION_BAD_TICKS = 0x9E9CBB4D;
constexpr uint32_t SV_DVAR_MIGRATION_GRACE = 0x2D6025CE;
constexpr int32_t SV_MIGRATION_GRACE_LIMIT = 30000;
constexpr uint32_t SV_DVAR_SHUT_DOWN = 0x06A9A356;
constexpr uint32_t SV_DVAR_TIMEOUT = 0xA3937182;
constexpr uint32_t SV_DVAR_CONNECT_TIMEOUT = 0x54184B54;
constexpr uint32_t SV_DVAR_KICK_WAIT = 0x8686EEE7;
constexpr uint32_t SV_DVAR_ZOMBIE_TIME = 0x2E374622;
constexpr uint32_t SV_DVAR_RECONNECT_LIMIT = 0xAA83D1F5;
constexpr uint32_t SV_DVAR_PING_GROWTH = 0x1520FE60;
constexpr uint32_t SV_DVAR_SNAPSHOT_ADVANCE = 0xF41F0757;
constexpr uint32_t SV_DVAR_SNAPSHOT_ADVANCE_UNACKED = 0xD7226A6B;
constexpr uint32_t SV_DVAR_MOVEMENT_BUDGET = 0xE7532D36;
constexpr uint32_t SV_DVAR_GAMESTATE_MARK = 0x43020B7E;
constexpr uint32_t SV_DVAR_LOCAL_THROTTLE_CLIENTS = 0x1B0F21A5;
constexpr uint32_t SV_DVAR_FRAME_RATE = 0xE10EDEFD;
constexpr uint32_t SV_DVAR_LARGE_PACKET = 0xC374CA8F;
constexpr uint32_t SV_DVAR_MAP_RESTART = 0x09B2B368;
constexpr uint32_t SV_DVAR_LOOPBACK_SNAPSHOT_MSEC = 0x5FA53EB6;
constexpr uint32_t SV_DVAR_FIRST_SNAPSHOT_INTERVAL = 0xFCDC94A5;
constexpr uint32_t SV_DVAR_DEFLATE_SIZE = 0x973420C4;
constexpr uint32_t SV_DVAR_OVERSIZE_DELAY = 0xFCBCE3E7;
constexpr uint32_t SV_DVAR_ENTITY_BLOCK_MULTIPLIER = 0x9794A2FC;
constexpr uint32_t SV_DVAR_HISTORY_BONES = 0x5BD14DB9;
constexpr uint32_t SV_DVAR_HISTORY_SOURCE = 0x05037C23;
constexpr uint32_t SV_DVAR_PLAYERSTATE_SWITCH_1 = 0x5D890AA2;
constexpr uint32_t SV_DVAR_PLAYERSTATE_SWITCH_2 = 0x73324D26;
constexpr uint32_t SV_DVAR_ANTILAG_MAX = 0xAD723794;
constexpr uint32_t SV_DVAR_EFFECT_SCRIPTS = 0xFC123675;
constexpr uint32_t SV_DVAR_UI_GAME_MODE = 0xD2AC219E;

// Settings of the core that the server frame reads and writes.
constexpr uint32_t SV_DVAR_PAUSE = 0x58E43615;
constexpr uint32_t SV_DVAR_PAUSE_ACK = 0xB37EEDEF;

// Userinfo keys (name hashes).
constexpr uint32_t SV_INFO_NAME = 0xCE3A6324;
constexpr uint32_t SV_INFO_PROTOCOL = 0x24525655;
constexpr uint32_t SV_INFO_CHECKSUM = 0x25C20F76;
constexpr uint32_t SV_INFO_CHALLENGE = 0xDA9CDB90;
constexpr uint32_t SV_INFO_STATVER = 0xB98B4DE8;
constexpr uint32_t SV_INFO_QPORT = 0x26D97CDB;
constexpr uint32_t SV_INFO_XUID = 0xEF268943;
constexpr uint32_t SV_INFO_INVITED = 0x3D72B1CE;
constexpr uint32_t SV_INFO_NAT_TYPE = 0xE939BB28;
constexpr uint32_t SV_INFO_RATE = 0xB5C49919;
constexpr uint32_t SV_INFO_SESSION_FLAG = 0x9226BE5D;
constexpr uint32_t SV_INFO_MIGRATION_RECONNECT = 0x0974DD0F;

// Frame backup counts.
constexpr int SV_FRAME_BACKUP_VLOBBY = 4;
constexpr int SV_FRAME_BACKUP_ONLINE = 16;
constexpr int SV_FRAME_BACKUP_DEFAULT = 8;

// The records of the settings the server reads every tick or packet.
struct ServerDvars {
  Dvar* gameType;
  Dvar* protocol;
  Dvar* mapName;
  Dvar* maxClients;
  Dvar* privateSlots;
  Dvar* hostName;
  Dvar* reconnectLimit;
  Dvar* pingGrowth;
  Dvar* snapshotAdvance;
  Dvar* snapshotAdvanceUnacked;
  Dvar* movementBudget;
  Dvar* localThrottleClients;
  Dvar* frameRate;
  Dvar* largePacket;
};
extern ServerDvars g_svDvars;

void SV_AddCommands();
void SV_ResetNetSettings();

// Slots.
void SV_ClampMaxClients(int needed);
void SV_InitClientSlots();
void SV_ChangeMaxClients();
void SV_UpdateClientRate(ServerClient* client);
int SV_ClientNumFor(const ServerClient* client);
uint8_t* SV_GetClientStats(int clientNum);
void SV_SetPendingDrop(ServerClient* client, const char* reason);
// Releases the configstrings and zeroes the map state.
void SV_ClearServer();

// The virtual lobby: the core's mode flag (while the front end shows the lobby) and the flag
// of a virtual-lobby server.
void SV_SetVirtualLobbyMode(bool on);
void SV_SetVirtualLobbyServer(bool on);
bool SV_IsVirtualLobbyServer();

// An unknown console command, offered to the game while a game runs.
bool SV_GameConsoleCommand();
