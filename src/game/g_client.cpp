/*
 * Takes a player slot from connection through spawning to departure and keeps the per-slot data
 * that lies outside GameClient. ClientConnect clears the slot and applies the userinfo,
 * ClientBeginPlay marks it connected as a spectator, ClientSpawn rebuilds the player state, and
 * ClientLeave frees the slot; connecting, beginning and leaving also re-sort the clients. The
 * static s_gclients, indexed by client number, holds name rows, userinfo values, spectator views
 * and entity marks, and its accessors check that number first. Names pass from the userinfo to the
 * client state, the GameClient and the name row, from which G_ExpandClientNames puts them into
 * text.
 */
#include "game/g_client.h"
#include "game/g_use.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/ai_sentient.h"
#include "bgame/bg_match.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "client/cl_controller.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_entity_link.h"
#include "game/g_level.h"
#include "game/g_player_anim.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_hud_elem.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

namespace {

constexpr uint32_t G_INFO_NAME = 0xCE3A6324;
constexpr uint32_t G_INFO_PASSWORD = 0x100A5EE4;
constexpr uint32_t G_INFO_STAY_FOLLOWING = 0x0A98E993;
constexpr uint32_t G_INFO_TAG = 0xF3BFC0C5;
constexpr uint32_t G_INFO_VALUE_A = 0xDF003E16;
constexpr uint32_t G_INFO_VALUE_B = 0x0B2B4094;
constexpr uint32_t G_INFO_ID_A = 0x0A5C6E67;
constexpr uint32_t G_INFO_ID_B = 0x30B3543B;
constexpr uint32_t G_INFO_SCALE = 0x19762AB8;
constexpr uint32_t G_INFO_OPTION = 0xCF5E30AB;
constexpr uint32_t G_INFO_STATE_FLAG = 0x2861799B;
// Stands in for a userinfo that fails validation, so that the normal parsing still yields a name.
constexpr const char* G_BAD_USERINFO = "\\name\\badinfo";
constexpr uint32_t G_KEPT_ENTITY_FLAGS = 0x2u | 0x80u;
constexpr uint32_t G_TELEPORT_BIT = 0x2u;  // of the player state's eFlags
// The surface byte of a player's entity state: his body is flesh to every bullet that hits it.
constexpr uint8_t G_PLAYER_SURFACE_FLESH = 7;

// What the game keeps of each client beyond its record: the userinfo values without a reader
// in the game logic yet, the stored spectator view and the marks.
struct GameClientExtra {
  // The name last asked for through the userinfo; it can differ from GameClient::name while the
  // level keeps stored names, until G_TakeGivenName applies it.
  char givenName[32];
  uint8_t stayFollowing;
  char tag[9];
  int32_t values[2];
  uint32_t userIdA[2];  // 64-bit values, high word first
  uint32_t userIdB[2];
  float scale;
  uint8_t option;
  uint8_t stateFlag;
  float spectatorOrigin[3];
  float spectatorAngles[3];
  // Counts ClientSpawn calls since the slot's last ClientConnect, which resets it to 0.
  int32_t spawnCount;
  // One bit per entity number: entity 13 is bit 5 (0x20) of byte 1.
  uint8_t marks[G_ENTITY_MARK_BYTES];
};

struct GameClientGlobals {
  GameClientNameRow names[MAX_GAME_CLIENTS];
  GameClientExtra extra[MAX_GAME_CLIENTS];
};

GameClientGlobals s_gclients;

// In [0, 360) at the resolution of the commands' 16-bit angles.
float AngleNormalize360(float a) {
  // The mask wraps negative angles as well: -90 scales to about -16384, which masks to about 49152
  // and comes back as about 270. The fraction of a 16-bit step is cut off, so the result can be
  // slightly off the input.
  return (360.0f / 65536.0f) * static_cast<float>(static_cast<int32_t>(a * (65536.0f / 360.0f)) & 65535);
}
float AngleNormalize180(float a) {
  a = AngleNormalize360(a);
  // Gives (-180, 180]: 270 becomes -90, while 180 itself stays positive.
  return a > 180.0f ? a - 360.0f : a;
}

bool G_ValidClientNum(int n) { return n >= 0 && n < MAX_GAME_CLIENTS; }

void G_ClientNotify(GameEntity* ent, const char* name) {
  // Without a running script system the notify is dropped, not queued.
  if (Scr_IsSystemActive()) G_NotifyEntityByName(ent, name, 0);
}

// Views the client state's raw bytes from csMember48 onwards as the name. Callers copy 32 bytes at
// a time and must not count on a terminator when reading.
char* G_ClientStateName(ClientState* cs) { return reinterpret_cast<char*>(&cs->csMember48); }

void G_ReadHexPair(const char* text, uint32_t* out) {
  // Stays 0 when the text holds no hex number, so both words come out 0. For "100000002" the high
  // word is 1 and the low word 2.
  unsigned long long v = 0;
  std::sscanf(text, "%llx", &v);
  out[0] = static_cast<uint32_t>(v >> 32);
  out[1] = static_cast<uint32_t>(v);
}

// Keeps one of the marks bytes in range: entity numbers come from the game itself.
uint8_t* G_MarkByte(int clientNum, int entityNum, uint8_t* bit) {
  // On this path *bit is left unset, so callers may use it only after a non-null return.
  if (!G_ValidClientNum(clientNum) || entityNum < 0 || entityNum >= MAX_GENTITIES) return nullptr;
  *bit = static_cast<uint8_t>(1u << (entityNum & 7));
  return &s_gclients.extra[clientNum].marks[entityNum >> 3];
}

}  // namespace

const GameClientNameRow* G_GetClientNameRow(int clientNum) {
  // The row lives in the static table: it stays in place, but its contents change when the slot
  // reconnects or its userinfo is applied again.
  return G_ValidClientNum(clientNum) ? &s_gclients.names[clientNum] : nullptr;
}
const char* G_GetClientGivenName(int clientNum) {
  return G_ValidClientNum(clientNum) ? s_gclients.extra[clientNum].givenName : "";
}
// Puts a name that was held back into the client state and the GameClient. Returns true only if
// the name really changed, so a caller can tell whether there is anything to announce.
bool G_TakeGivenName(int clientNum) {
  if (!G_ValidClientNum(clientNum)) return false;
  GameClient* client = G_GetClient(clientNum);
  const char* given = s_gclients.extra[clientNum].givenName;
  if (std::strncmp(given, client->name, sizeof(client->name)) == 0) return false;
  // Zero-filled because all 32 bytes are copied into the client state, including those behind the
  // terminator.
  char name[32] = {};
  I_strncpy(name, given, sizeof(name));
  std::memcpy(G_ClientStateName(&client->cs), name, sizeof(name));
  I_strncpy(client->name, name, sizeof(client->name));
  return true;
}

void G_SetClientSpectatorView(int clientNum, const float* origin, const float* angles) {
  if (!G_ValidClientNum(clientNum)) return;
  std::memcpy(s_gclients.extra[clientNum].spectatorOrigin, origin, sizeof(float) * 3);
  std::memcpy(s_gclients.extra[clientNum].spectatorAngles, angles, sizeof(float) * 3);
}
void G_GetClientSpectatorView(int clientNum, float* origin, float* angles) {
  // With a bad client number the output arrays are left untouched, so the caller has to initialise
  // them.
  if (!G_ValidClientNum(clientNum)) return;
  std::memcpy(origin, s_gclients.extra[clientNum].spectatorOrigin, sizeof(float) * 3);
  std::memcpy(angles, s_gclients.extra[clientNum].spectatorAngles, sizeof(float) * 3);
}
bool G_GetClientUserinfoFlag(int clientNum) {
  return G_ValidClientNum(clientNum) && s_gclients.extra[clientNum].stayFollowing;
}
void G_SetClientUserinfoFlag(int clientNum, bool on) {
  if (G_ValidClientNum(clientNum)) s_gclients.extra[clientNum].stayFollowing = on ? 1 : 0;
}
uint32_t G_GetClientUserIdWord(int clientNum, int word) {
  // Words 0 and 1 are the high and low half of the first id, 2 and 3 those of the second. A 0 can
  // also mean a bad argument.
  if (!G_ValidClientNum(clientNum) || word < 0 || word > 3) return 0;
  const GameClientExtra& extra = s_gclients.extra[clientNum];
  return word < 2 ? extra.userIdA[word] : extra.userIdB[word - 2];
}
bool G_GetClientMatchRecordFlag(int clientNum) {
  return G_ValidClientNum(clientNum) && s_gclients.extra[clientNum].stateFlag;
}
int G_GetClientSpawnCount(int clientNum) {
  return G_ValidClientNum(clientNum) ? s_gclients.extra[clientNum].spawnCount : 0;
}

void G_SetEntityMark(int clientNum, int entityNum) {
  uint8_t bit;
  if (uint8_t* b = G_MarkByte(clientNum, entityNum, &bit)) *b |= bit;
}
void G_ClearEntityMark(int clientNum, int entityNum) {
  uint8_t bit;
  if (uint8_t* b = G_MarkByte(clientNum, entityNum, &bit)) *b &= static_cast<uint8_t>(~bit);
}
bool G_TestEntityMark(int clientNum, int entityNum) {
  uint8_t bit;
  const uint8_t* b = G_MarkByte(clientNum, entityNum, &bit);
  // True only for a valid pair whose bit is clear; a set mark and an out-of-range number both give
  // false.
  return b && !(*b & bit);
}

void G_SetClientTeamInfo(int clientNum) {
  // The character record of the shared animation rules is not kept yet: the team lives in the
  // client state alone.
  (void)clientNum;
}

// Yields controller 0 for a local client when that controller belongs to local client 0, and -1 in
// every other case.
int G_GetLocalControllerForClient(int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return -1;
  if (!SV_IsLocalClient(clientNum)) return -1;
  const int controller = 0;
  return CL_GetLocalClientForController(controller) == 0 ? controller : -1;
}

// Returns null when the client is accepted, otherwise the name of the refusal message.
const char* ClientConnect(int clientNum, uint16_t pers) {
  if (!G_ValidClientNum(clientNum)) return "GAME_INVALIDPASSWORD";
  GameClient* client = G_GetClient(clientNum);
  GameEntity* ent = &G_GetEntities()[clientNum];
  std::memset(client, 0, sizeof(*client));
  G_ResetClientAnimInfo(clientNum);
  s_gclients.names[clientNum] = GameClientNameRow{};
  s_gclients.names[clientNum].clientNum = static_cast<uint8_t>(clientNum);
  const uint8_t marks[G_ENTITY_MARK_BYTES] = {};
  s_gclients.extra[clientNum] = GameClientExtra{};
  std::memcpy(s_gclients.extra[clientNum].marks, marks, sizeof(marks));
  client->connected = G_CONNECTION_CONNECTING;
  client->pers = pers;
  client->cs.csMember06 = G_TEAM_SPECTATOR;
  // After the memset these fields would read 0, which is a valid client or entity number, so
  // "none" has to be written as -1.
  client->killcamentity = -1;
  client->sessionstate = G_SESSION_SPECTATOR;
  client->follow[0] = client->follow[1] = client->follow[2] = -1;
  client->forcespectatorclient = -1;
  client->killcamentitylookat = static_cast<int16_t>(clientNum);
  G_InitEntity(ent);
  ent->handlerId = 0;
  ent->client = client;
  ent->s.clientNum = static_cast<int8_t>(clientNum);
  ent->s.esMember6 = G_PLAYER_SURFACE_FLESH;
  client->cs.clientNum = static_cast<uint8_t>(clientNum);
  client->ps.clientNum = static_cast<int8_t>(clientNum);
  client->sessionMemberIndex = static_cast<uint8_t>(clientNum);
  client->ps.moveSpeedScale = 1.0f;
  client->moveSpeedScale = 1.0f;
  G_SetClientTalkMask(clientNum, SV_GetClientTalkMask(clientNum));
  // The state is still CONNECTING here, so the userinfo is taken in full even if the level keeps
  // stored names.
  ClientApplyUserinfo(clientNum);
  if (!SV_IsLocalClient(clientNum)) {
    const char* password = Dvar_GetStringByHash(G_DVAR_PASSWORD);
    // An empty password or "none" in any letter case leaves the server open. Otherwise the
    // comparison is exact, and local clients skip it altogether.
    if (password[0] && I_stricmp(password, "none")) {
      char userinfo[G_USERINFO_SIZE];
      SV_GetUserinfo(clientNum, userinfo, sizeof(userinfo));
      if (std::strcmp(Info_ValueForKey(userinfo, G_INFO_PASSWORD), password) != 0) {
        G_ReleaseEntity(ent);
        // The slot's entity keeps pointing at its GameClient even after being released;
        // ClientLeave does the same.
        ent->client = client;
        return "GAME_INVALIDPASSWORD";
      }
    }
  }
  if (BG_BotsEnabled()) {
    // The sentient takes its team from the session, so this comes after the client record is
    // filled in.
    Sentient* sentient = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    if (!sentient) Com_Error(ERR_DROP, "\x1f" "ClientConnect(): Couldn't allocate sentient\n");
    Sentient_Setup(sentient, ent, static_cast<uint32_t>(G_GetSessionTeam(client)));
  } else {
    ent->sentient = nullptr;
  }
  GScr_CallbackPlayerConnect(ent);
  G_SortClients();
  return nullptr;
}

// Reads the userinfo again and spreads it over the client. Serves both the first connection and
// later changes, so it has to cope with a client that is already playing.
void ClientApplyUserinfo(int clientNum) {
  if (!G_ValidClientNum(clientNum)) return;
  GameClient* client = G_GetClient(clientNum);
  GameClientExtra* extra = &s_gclients.extra[clientNum];
  char userinfo[G_USERINFO_SIZE];
  SV_GetUserinfo(clientNum, userinfo, sizeof(userinfo));
  if (!Info_IsValidValue(userinfo)) I_strncpy(userinfo, G_BAD_USERINFO, sizeof(userinfo));
  client->localClient = SV_IsLocalClient(clientNum) ? 1 : 0;
  char* csName = G_ClientStateName(&client->cs);
  // For a connected client under this level flag only givenName is refreshed. The visible name and
  // the remaining userinfo values keep their earlier contents.
  if (client->connected == G_CONNECTION_CONNECTED && G_GetLevel()->keepStoredNames) {
    Com_CleanPlayerName(Info_ValueForKey(userinfo, G_INFO_NAME), extra->givenName, sizeof(extra->givenName));
  } else {
    // All 32 bytes go into the client state and out in snapshots: none may be left unset.
    char name[32] = {};
    Com_CleanPlayerName(Info_ValueForKey(userinfo, G_INFO_NAME), name, sizeof(name));
    std::memcpy(csName, name, sizeof(name));
    I_strncpy(client->name, name, sizeof(client->name));
    I_strncpy(extra->givenName, name, sizeof(extra->givenName));
    extra->stayFollowing = Info_ValueForKey(userinfo, G_INFO_STAY_FOLLOWING)[0] &&
                           std::atoi(Info_ValueForKey(userinfo, G_INFO_STAY_FOLLOWING)) == 1;
    I_strncpy(extra->tag, Info_ValueForKey(userinfo, G_INFO_TAG), sizeof(extra->tag));
    extra->values[0] = std::atoi(Info_ValueForKey(userinfo, G_INFO_VALUE_A));
    extra->values[1] = std::atoi(Info_ValueForKey(userinfo, G_INFO_VALUE_B));
    G_ReadHexPair(Info_ValueForKey(userinfo, G_INFO_ID_A), extra->userIdA);
    G_ReadHexPair(Info_ValueForKey(userinfo, G_INFO_ID_B), extra->userIdB);
    // The userinfo carries hundredths as a whole number: 150 gives 1.5.
    extra->scale = static_cast<float>(std::atoi(Info_ValueForKey(userinfo, G_INFO_SCALE))) / 100.0f;
    extra->option = std::atoi(Info_ValueForKey(userinfo, G_INFO_OPTION)) > 0;
    extra->stateFlag = std::atoi(Info_ValueForKey(userinfo, G_INFO_STATE_FLAG)) > 0;
  }
  char rowName[32];
  std::memcpy(rowName, csName, sizeof(rowName));
  // The state's name may fill all 32 bytes without a terminator, so it is ended here before being
  // copied as a string.
  rowName[31] = 0;
  I_strncpy(s_gclients.names[clientNum].name, rowName, sizeof(s_gclients.names[clientNum].name));
  G_SetClientTeamInfo(clientNum);
}

void ClientBeginPlay(int clientNum) {
  if (!G_ValidClientNum(clientNum)) return;
  GameClient* client = G_GetClient(clientNum);
  GameEntity* ent = &G_GetEntities()[clientNum];
  const GameClientExtra* extra = &s_gclients.extra[clientNum];
  client->connected = G_CONNECTION_CONNECTED;
  client->ps.pm_type = PM_TYPE_SPECTATOR;
  // The view comes from G_SetClientSpectatorView; if nothing was stored since ClientConnect it is
  // all zeros.
  std::memcpy(client->ps.origin, extra->spectatorOrigin, sizeof(client->ps.origin));
  std::memcpy(client->ps.viewAngles, extra->spectatorAngles, sizeof(client->ps.viewAngles));
  client->cs.csMember06 = static_cast<uint32_t>(SV_GetPartyTeam(clientNum));
  G_SetClientTeamInfo(clientNum);
  G_SortClients();
  G_SendEntityLinksToClient(clientNum);
  // Sent last, so that scripts waiting for it find the team, the view and the client order already
  // set.
  G_ClientNotify(ent, "begin");
}

void ClientResumePlay(int clientNum) {
  if (G_ValidClientNum(clientNum)) {
    GScr_CallbackPlayerResumed(&G_GetEntities()[clientNum]);  // sorts the clients first
  } else {
    G_SortClients();
  }
}

namespace {
void (*s_clientLeaveHook)(int clientNum) = nullptr;
}  // namespace

// There is a single hook: a new one replaces the old, and null turns it off.
void G_SetClientLeaveHook(void (*hook)(int clientNum)) { s_clientLeaveHook = hook; }

void ClientLeave(int clientNum, const char* reason) {
  if (!G_ValidClientNum(clientNum)) return;
  // Runs before anything is torn down, so the hook still sees the complete client and entity.
  if (s_clientLeaveHook) s_clientLeaveHook(clientNum);
  GameClient* client = G_GetClient(clientNum);
  GameEntity* ent = &G_GetEntities()[clientNum];
  if (Scr_IsSystemActive()) {
    Scr_AddString("-1");
    Scr_AddString("disconnect");
    // The 2 is the number of values pushed just before; the two have to change together.
    G_NotifyEntityByName(ent, "menuresponse", 2);
  }
  GameLevel* level = G_GetLevel();
  for (int i = 0; i < level->maxclients && i < MAX_GAME_CLIENTS; i++) {
    GameClient* other = G_GetClient(i);
    if (other->connected != G_CONNECTION_CONNECTED || other->sessionstate != G_SESSION_SPECTATOR) continue;
    // Spectators watching the leaver are cut loose: their player state had taken on his number and
    // now gets their own back, and archivetime drops to 0.
    if (other->follow[0] != clientNum) continue;
    // The free spectator camera belongs to the spectating code; leaving owes it only this.
    other->follow[0] = -1;
    other->archivetime = 0;
    other->ps.clientNum = static_cast<int8_t>(i);
  }
  HudElem_FreeClientElems(ent);
  // The script callback needs the entity, so it has to come before G_ReleaseEntity.
  if (Scr_IsSystemActive()) GScr_CallbackPlayerDisconnect(ent, reason);
  G_ReleaseEntity(ent);
  ent->client = client;
  client->connected = G_CONNECTION_FREE;
  std::memset(&client->cs, 0, sizeof(client->cs));
  // Comes after the slot is marked free, so that the sort no longer counts the leaver as
  // connected.
  G_SortClients();
}

// Turns the player to the given angles. The view is the command's angles plus deltaAngles, so the
// turn is made by choosing the deltas and not by changing the command. Needs ent->client to be
// set.
void SetClientViewAngle(GameEntity* ent, const float* angles) {
  GameClient* client = ent->client;
  float a[3] = {angles[0], angles[1], angles[2]};
  // A prone player may look at most 85 degrees to either side of his body and 45 up or down;
  // seated players are exempt. With proneYaw 30, a wanted yaw of 150 is 120 away and is cut to
  // 115.
  if ((client->ps.moveFlags & PMF_PRONE) && !(client->ps.eFlags & EF_SEATED)) {
    const float prone = client->ps.proneYaw;
    float dy = Math_AngleDelta(a[1], prone);
    if (dy > 85.0f) {
      client->ps.deltaAngles[1] += dy - 85.0f;
      a[1] = prone + 85.0f;
    } else if (dy < -85.0f) {
      client->ps.deltaAngles[1] += dy + 85.0f;
      a[1] = prone - 85.0f;
    }
    float dp = AngleNormalize180(a[0]);
    if (dp > 45.0f) {
      client->ps.deltaAngles[0] += dp - 45.0f;
      a[0] = 45.0f;
    } else if (dp < -45.0f) {
      client->ps.deltaAngles[0] += dp + 45.0f;
      a[0] = -45.0f;
    }
  }
  for (int i = 0; i < 3; i++) {
    const float cmdAngle = static_cast<float>(client->cmd.angles[i] & 0xFFFF) * 360.0f / 65536.0f;
    // Example: a command yaw of 16384 is 90 degrees, so a wanted yaw of 120 needs a delta of about
    // 30. The next command with the same angle then still gives 120.
    client->ps.deltaAngles[i] = AngleNormalize360(a[i] - cmdAngle);
    ent->currentAngles[i] = a[i];
    client->ps.viewAngles[i] = a[i];
  }
  ent->s.apos.trBase[0] = a[0];
  ent->s.apos.trBase[1] = a[1];
  ent->s.apos.trBase[2] = a[2];
}

// Also works for agents, since the state comes from G_GetClientOrAgentState. The player state is
// changed first, and the entity state and currentOrigin are then derived from it so that all three
// agree.
void G_TeleportPlayer(GameEntity* ent, const float* origin, bool toggleTeleport) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  ps->origin[0] = origin[0];
  ps->origin[1] = origin[1];
  // Raised by one unit, so the final height is not exactly the one passed in.
  ps->origin[2] = origin[2] + 1.0f;
  // Flipped rather than set, so that two teleports in a row each show up as a change of the bit.
  if (toggleTeleport) ps->eFlags ^= G_TELEPORT_BIT;
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  std::memcpy(ent->currentOrigin, ps->origin, sizeof(ent->currentOrigin));
}

// For clients only, unlike G_TeleportPlayer, because SetClientViewAngle uses ent->client.
void G_TeleportPlayerWithAngles(GameEntity* ent, const float* origin, const float* angles) {
  G_TeleportPlayer(ent, origin, true);
  SetClientViewAngle(ent, angles);
  if (!ent->linked) ent->currentAngles[0] = 0.0f;
  // Links again so that the world's record of the entity follows the new origin; an entity that
  // was not linked stays that way.
  if (ent->linked) SV_LinkEntity(ent);
}

// Kept across the clear of a spawn: everything from the session state up to the client flags.
constexpr size_t G_KEPT_BEGIN = offsetof(GameClient, sessionstate);
// The range depends on the field order in GameClient: a field moved out of it is cleared on each
// spawn. ClientSpawn reads moveSpeedScale and maxhealth after the clear, so both have to lie
// inside to keep their values.
constexpr size_t G_KEPT_END = offsetof(GameClient, clientFlags) + sizeof(uint32_t);

// Rebuilds the client from zero for a new life: saves what must survive, clears, restores, sets
// the fields whose neutral value is not 0, then runs one command so that the player state is
// complete when the call returns.
void ClientSpawn(GameEntity* ent, const float* origin, const float* angles) {
  GameClient* client = ent->client;
  const int n = ent->s.number;
  GameLevel* level = G_GetLevel();
  SV_StreamSetHint(n, 0);
  if (ent->linked) SV_UnlinkEntity(ent);
  G_ClearWeaponFireState(ent);
  ent->s.esMember6 = G_PLAYER_SURFACE_FLESH;
  ent->s.eType = ET_PLAYER;
  ent->s.otherEntityNum = ENTITYNUM_NONE;
  ent->classname = SL_GetString("player", 0);
  ent->svFlags |= 1;
  ent->clipmask = G_PLAYER_CLIP_MASK;
  ent->takeDamage = 0;
  ent->contents = G_PLAYER_CONTENTS;
  ent->handlerId = G_PLAYER_HANDLER;
  ent->flags = 0x20;
  // Centre and half size: 30 units wide and deep, reaching from the origin to 70 units above it.
  ent->box = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  client->ps.moveFlags = 0;
  static uint8_t kept[G_KEPT_END - G_KEPT_BEGIN];
  std::memcpy(kept, reinterpret_cast<uint8_t*>(client) + G_KEPT_BEGIN, sizeof(kept));
  const int32_t lastServerTime = client->lastServerTime;
  const uint32_t keptFlags = ent->flags & G_KEPT_ENTITY_FLAGS;
  // This clears the player state, the last command and the follow list too, so whatever is set on
  // the client before this line is lost unless it was saved above.
  std::memset(client, 0, sizeof(*client));
  client->ps.viewLimitRange[0] = client->ps.viewLimitRange[1] = 180.0f;
  std::memcpy(reinterpret_cast<uint8_t*>(client) + G_KEPT_BEGIN, kept, sizeof(kept));
  client->lastServerTime = lastServerTime;
  client->follow[0] = client->follow[1] = client->follow[2] = -1;
  s_gclients.extra[n].spawnCount++;
  client->ps.gravity = 800;
  client->ps.speed = G_MOVE_SPEED;
  client->ps.moveSpeedScale = client->moveSpeedScale;
  client->ps.groundEntityNum = ENTITYNUM_NONE;
  client->ps.moverEntityNum = ENTITYNUM_NONE;
  client->ps.usedEntityNum = ENTITYNUM_NONE;
  client->ps.meleeChargeEnt = ENTITYNUM_NONE;
  // Cleared to 0 these would name entity 0 as the steered missile, thrower and link.
  G_SteeredMissile(&client->ps) = ENTITYNUM_NONE;
  G_LastGrenadeThrower(&client->ps) = ENTITYNUM_NONE;
  client->ps.psMember028 = ENTITYNUM_NONE;
  client->ps.deadYaw = 999;
  // The whole spread range is open until a script sets a lower limit (the network baseline is 1
  // too); cleared to 0 the hip spread could never grow.
  client->ps.aimSpreadCap = 1.0f;
  ent->maxHealth = client->maxhealth;
  ent->flags = keptFlags;
  client->cs.clientNum = static_cast<uint8_t>(n);
  client->ps.clientNum = static_cast<int8_t>(n);
  // The clear wiped the stored command, so the latest one is fetched from the server again.
  SV_GetLastUsercmd(n, &client->cmd);
  // Taken out before client->buttons is copied below, so these bits are missing from both.
  client->cmd.buttons &= ~0x300u;
  client->ps.eFlags ^= G_TELEPORT_BIT;
  client->ps.viewHeightTarget = static_cast<int32_t>(BG_GetStandingViewHeight());
  client->ps.viewHeightCurrent = BG_GetStandingViewHeight();
  std::memcpy(ent->currentOrigin, origin, sizeof(float) * 3);
  std::memcpy(client->ps.origin, origin, sizeof(float) * 3);
  client->ps.moveFlags |= PMF_HELD;
  // With zero command angles, SetClientViewAngle stores the spawn angles themselves as
  // deltaAngles.
  client->cmd.angles[0] = client->cmd.angles[1] = client->cmd.angles[2] = 0;
  SetClientViewAngle(ent, angles);
  // The dvar counts seconds and level time milliseconds: 90 puts the limit 90000 past now.
  client->inactivityTime = level->time + Dvar_GetIntByHash(G_DVAR_INACTIVITY) * 1000;
  client->inactivityWarning = 0;
  client->buttons = client->cmd.buttons;
  // Stays set only while the frame and the command below run, so code reached from them can tell a
  // spawn from normal play. An early return added in between would leave it on.
  level->clientIsSpawning = 1;
  ent->lastEventTime = level->time;
  if (PlayerUseFields* use = G_GetPlayerUseFields(ent)) use->spawnTime = level->time;
  char text[4];
  std::snprintf(text, sizeof(text), "%c", '[');
  SV_GameSendServerCommand(n, 1, text);
  client->cmd.serverTime = level->time;
  // Gives the command below 100 ms to simulate: at level time 5000 it runs from 4900 to 5000.
  client->ps.commandTime = level->time - 100;
  ClientFinishFrame(ent);
  ClientProcessUserCmd(ent, &client->cmd);
  // Drops any speed picked up in that first move, so the player starts at rest.
  client->ps.velocity[0] = client->ps.velocity[1] = client->ps.velocity[2] = 0.0f;
  level->clientIsSpawning = 0;
  SV_ClearClientMarks(n, 0);
}

// Replaces references of the form \x1f=N=^7 with the name in row N followed by ^7. Returns 0 and
// leaves out untouched if the text has no ^7 or size is below 1, and 1 otherwise, even when
// nothing was replaced.
int G_ExpandClientNames(int clientNum, const char* in, char* out, int size) {
  (void)clientNum;
  if (size < 1) return 0;
  if (!std::strstr(in, "^7")) return 0;
  char work[1024];
  I_strncpy(work, in, sizeof(work));
  // The limit ends the loop even if an inserted name itself forms a new reference; at most 64 are
  // replaced.
  for (int guard = 0; guard < 64; guard++) {
    char* mark = std::strstr(work, "\x1f=");
    if (!mark) break;
    char* close = std::strstr(mark + 2, "=^7");
    if (!close) break;
    const int digits = static_cast<int>(close - (mark + 2));
    // Longer numbers are no client of the 18 rows: the reference stays as written.
    if (digits < 1 || digits > 7) break;
    char number[8];
    std::memcpy(number, mark + 2, static_cast<size_t>(digits));
    number[digits] = 0;
    const int row = std::atoi(number);
    // A number outside the rows gives an empty name, so the reference vanishes but its ^7 remains.
    const char* name = row >= 0 && row < MAX_GAME_CLIENTS ? s_gclients.names[row].name : "";
    char rebuilt[sizeof(work) + 64];
    *(mark + 1) = 0;
    // The text before the mark now ends just behind \x1f, which is kept. With row 3 named "abc",
    // \x1f=3=^7 wins becomes \x1f, then abc^7 wins. The +3 skips the old =^7, since the format
    // writes ^7 itself.
    std::snprintf(rebuilt, sizeof(rebuilt), "%s%s^7%s", work, name, close + 3);
    I_strncpy(work, rebuilt, sizeof(work));
  }
  I_strncpy(out, work, size);
  return 1;
}

void G_NameWithColourReset(const GameClientNameRow* row, char* out, int size) {
  // The closing ^7 keeps colours in the name from running into the text that follows; a small
  // buffer can cut it off. The row must not be null, which G_GetClientNameRow returns for a bad
  // number.
  std::snprintf(out, static_cast<size_t>(size), "%s^7", row->name);
}

const char* G_GetClientStateName(const ClientState* cs) {
  // One buffer per thread: the next call on the same thread overwrites the name, so copy it if two
  // are needed at once. The extra byte holds the terminator when the name fills its field.
  thread_local char name[G_CLIENT_STATE_NAME_SIZE + 1];
  std::memcpy(name, &cs->csMember48, G_CLIENT_STATE_NAME_SIZE);
  name[G_CLIENT_STATE_NAME_SIZE] = '\0';
  return name;
}
