#pragma once
// The server's records as far as the services for the game read them. The server core adds
// its own fields to these records in their order.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "net/net_adr.h"

struct GameEntity;

constexpr int SV_MAX_CLIENTS = 18;
constexpr int SV_USERINFO_SIZE = 1024;
constexpr int SV_NAME_SIZE = 32;
constexpr int SV_PLAYER_ID_TEXT_SIZE = 17;
constexpr int SV_MAX_CONFIGSTRINGS = 4977;

enum ServerClientState : int32_t {
  CS_FREE = 0,
  CS_ZOMBIE = 1,
  CS_MIGRATED = 2,
  CS_CONNECTED = 3,
  CS_PRIMED = 4,
  CS_ACTIVE = 5,
};

constexpr uint32_t SV_CLIENT_KIND_HUMAN = 0;
constexpr uint32_t SV_CLIENT_KIND_BOT = 2;

struct ServerClient {
  int32_t state;  // ServerClientState
  NetAdr remoteAddress;
  char userinfo[SV_USERINFO_SIZE];
  UserCmd lastUsercmd;
  GameEntity* gentity;
  char name[SV_NAME_SIZE];
  int32_t ping;  // the median ping
  char playerIdText[SV_PLAYER_ID_TEXT_SIZE];
  uint16_t scriptId;  // the client's script array
  uint32_t clientKind;
  uint8_t sessionFlag;
  uint64_t playerId;
};

struct ServerStatic {
  int32_t time;
  int32_t clientCount;
  ServerClient clients[SV_MAX_CLIENTS];
};

struct ServerMapState {
  int32_t state;  // 0 dead, 1 loading, 2 game running
  uint32_t configstrings[SV_MAX_CONFIGSTRINGS];  // script string ids
  // Game data handed over by the game module.
  GameEntity* gentities;
  int32_t gentitySize;
  int32_t numEntities;
  uint8_t* gameClients;
  int32_t gameClientSize;
  // The skeleton scratch frame.
  uint32_t skelTimeStamp;  // never 0
  uint32_t skelMemPos;
};

extern ServerStatic g_svs;
extern ServerMapState g_sv;
