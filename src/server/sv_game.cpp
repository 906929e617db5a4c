/*
 * Holds the server's shared state, g_svs and g_sv, and answers the game's questions about
 * entities, client slots, the party and bots. Model poses live in a scratch buffer whose frame
 * stamp decides whether a stored skeleton is still valid. Touch tests pick a collision routine by
 * the entity's shape. SV_LocateGameData must run before player states can be fetched, and
 * SV_SetMapCenter before points are clamped. Group data is protected by a spin guard and lobby
 * records by the party critical section.
 */
#include "server/sv_game.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/xanim.h"
#include "collision/cm_capsule.h"
#include "collision/cm_load.h"
#include "collision/cm_model_list.h"
#include "collision/cm_trace.h"
#include "collision/sv_world.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_server_stream.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "online/party/party.h"
#include "online/party/party_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_client_kick.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_history.h"
#include "server/sv_main.h"

ServerStatic g_svs;
ServerMapState g_sv;

struct ServerGameGlobals {
  // Aligned to 16 bytes. SV_AllocSkeleton rounds sizes to 16 as well, so each block handed out
  // keeps that alignment.
  alignas(16) uint8_t skeletonBuffer[SV_SKELETON_BUFFER_SIZE];
  float worldOrigin[3];
  float worldMins[3];
  float worldMaxs[3];
  // The party's client groups as last copied, under the guard.
  std::atomic<uint32_t> groupGuard;
  uint32_t groupVersion;
  // Forces the first copy, even if the party's version happens to equal the zero that groupVersion
  // starts with.
  bool groupsCopied;
  int groupCount;
  PartyClientGroup groups[PARTY_MAX_CLIENT_GROUPS];
  // Flag and record with the same index belong together and are read and written under
  // CRITSECT_PARTY.
  uint8_t lobbyFlags[SV_LOBBY_RECORDS];
  uint8_t lobbyRecords[SV_LOBBY_RECORDS][SV_LOBBY_RECORD_SIZE];
};

static ServerGameGlobals s_svGame;

// No range check: clientNum must be from 0 to g_svs.clientCount - 1. Functions that accept other
// numbers test them first.
static ServerClient* SV_Client(int clientNum) { return &g_svs.clients[clientNum]; }

// Model instances

bool SV_EntityHasDObj(const GameEntity* ent) { return Com_GetServerDObjForEntity(ent) != nullptr; }

int SV_GetEntityBoneIndex(const GameEntity* ent, uint32_t tagName) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  uint8_t index = 0;
  // No model instance and no such bone both give -1. A found index fits a byte, so it is 0 to 255.
  if (!obj || !DObj_GetBoneIndex(obj, tagName, &index)) return -1;
  return index;
}

int SV_EntityModelQuery(const GameEntity* ent, int value) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  return obj ? DObj_ModelQuery(obj, value) : 0;
}

void SV_GetEntityModelBounds(const GameEntity* ent, float* out) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  // Writes five floats built from the radius alone: a radius of 40 gives 0, 0, 40, 40, 40. Without
  // a model instance they are all zero.
  const float r = obj ? DObj_GetRadius(obj) : 0.0f;
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = r;
  out[3] = r;
  out[4] = r;
}

const DObjSkelMat* SV_GetEntitySkelMatrices(const GameEntity* ent) {
  const DObj* obj = Com_GetServerDObjForEntity(ent);
  return obj ? DObj_GetSkelMatrices(obj) : nullptr;
}

void SV_EntityAnimQuery(const GameEntity* ent, int time) {
  // The game counts in milliseconds and the animation code is given seconds: 250 becomes 0.25. An
  // entity without a model instance is left alone.
  if (DObj* obj = Com_GetServerDObjForEntity(ent)) DObj_UpdateServerWeights(obj, static_cast<float>(time) * 0.001f);
}

int SV_EntityAnimQuery2(const GameEntity* ent, int time, int notify) {
  DObj* obj = Com_GetServerDObjForEntity(ent);
  return obj ? DObj_UpdateServerTree(obj, static_cast<float>(time) * 0.001f, notify != 0) : 0;
}

static void SV_NextSkeletonFrame() {
  // When the counter wraps to 0 it moves on to 1, so advancing the frame does not yield a zero
  // stamp.
  if (++g_sv.skelTimeStamp == 0) g_sv.skelTimeStamp = 1;
}

void SV_ResetSkeletonCache() {
  // The new stamp makes earlier skeletons stale before their memory is handed out again. Rewinding
  // alone would leave two models trusting the same bytes.
  SV_NextSkeletonFrame();
  g_sv.skelMemPos = 0;
}

uint32_t SV_GetSkeletonFrameStamp() { return g_sv.skelTimeStamp; }

void* SV_AllocSkeleton(uint32_t size) {
  // Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
  size = (size + 15) & ~15u;
  if (g_sv.skelMemPos + size <= SV_SKELETON_FRAME_LIMIT) {
    void* block = s_svGame.skeletonBuffer + g_sv.skelMemPos;
    g_sv.skelMemPos += size;
    return block;
  }
  // The frame's space is used up, so a new frame starts at the front of the buffer. Skeletons
  // stored earlier become stale and will be overwritten, so a matrix pointer must not be kept
  // across an allocation. A single request must fit the limit by itself.
  SV_NextSkeletonFrame();
  g_sv.skelMemPos = size;
  return s_svGame.skeletonBuffer;
}

// A skeleton of an earlier frame is replaced by one from this frame's scratch; it is not
// computed yet, so the answer is 0.
static bool SV_EnsureSkeleton(DObj* obj) {
  if (DObj_IsSkeletonCurrent(obj, g_sv.skelTimeStamp)) return true;
  void* buffer = SV_AllocSkeleton(static_cast<uint32_t>(DObj_GetSkelAllocSize(obj)));
  // The stamp is read after the allocation, which may have advanced it. A stamp saved beforehand
  // would mark the new skeleton as already stale.
  DObj_SetSkelMatrices(obj, buffer, g_sv.skelTimeStamp);
  return false;
}

int SV_DObjIsBoneCalculated(DObj* obj, int bone) {
  // Zero also means the skeleton was only just given memory. A second call in the same frame asks
  // the model itself.
  return SV_EnsureSkeleton(obj) ? DObj_IsBoneCalculated(obj, bone) : 0;
}

int SV_DObjSkelQuery(DObj* obj, void* out) { return SV_EnsureSkeleton(obj) ? DObj_SkelQuery(obj, out) : 0; }

const XModel* SV_FindModelAsset(const char* name) {
  return static_cast<const XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 1));
}

// Shapes

static float SV_Distance2DSquared(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

static Bounds SV_TouchQueryShape(const SvTouchQuery* query) {
  // The centre stays at zero because the callers pass the query's origin to the trace separately.
  return {{0.0f, 0.0f, 0.0f}, {query->radius, query->radius, query->halfHeight}};
}

bool SV_BoundsTouchEntity(const SvTouchQuery* query, const GameEntity* ent) {
  // The box's far side along x, used as the entity's radius in the flat distance tests. A centre
  // of 0 and a half size of 16 give 16.
  const float maxsX = ent->box.centre[0] + ent->box.half[0];
  switch (ent->shapeKind) {
    case SV_SHAPE_CAPSULE: {
      const Bounds shape = SV_TouchQueryShape(query);
      TraceResult trace;
      // Start and end are the same point, so nothing moves: startSolid tells whether the shapes
      // already overlap.
      CM_TraceCapsule(&trace, query->origin, query->origin, &shape, &ent->box, ent->contents, ent->currentOrigin,
                      ent->currentAngles);
      return trace.startSolid != 0;
    }
    case SV_SHAPE_CYLINDER: {
      const float minsZ = ent->box.centre[2] - ent->box.half[2];
      const float maxsZ = ent->box.centre[2] + ent->box.half[2];
      if (std::fabs(ent->currentOrigin[2] + minsZ - query->origin[2]) >= maxsZ + query->halfHeight) return false;
      // Squares are compared to avoid a square root. Radii of 16 and 8 reach 24, so a flat
      // distance of 20 touches (576 > 400), while exactly 24 does not.
      const float reach = maxsX + query->radius;
      return reach * reach > SV_Distance2DSquared(ent->currentOrigin, query->origin);
    }
    case SV_SHAPE_VOLUME: {
      // The model index of a volume entity names a volume, not an inline model.
      const Bounds shape = {{query->origin[0], query->origin[1], query->origin[2]},
                            {query->radius, query->radius, query->halfHeight}};
      // This shape carries the query's origin as its centre, unlike the capsule and brush cases,
      // where the centre is zero.
      return CM_CapsuleTouchesVolume(&shape, ent->modelIndex, ent->currentOrigin, ent->currentAngles);
    }
    case SV_SHAPE_BRUSH_MODEL: {
      const Bounds shape = SV_TouchQueryShape(query);
      const GlassFilter glass = {G_GlassIsSolid, nullptr};
      TraceResult trace;
      CM_ClearTrace(&trace);
      // Another trace without movement, this time against the inline model placed at the entity's
      // origin and angles.
      CM_TraceTransformedModel(&trace, query->origin, query->origin, &shape, ent->modelIndex, 0xFFFFFFFFu,
                               ent->currentOrigin, ent->currentAngles, nullptr, &glass);
      return trace.startSolid != 0;
    }
    default: {
      const float reach = maxsX + query->radius - 64.0f;
      return SV_Distance2DSquared(ent->currentOrigin, query->origin) >= reach * reach;
    }
  }
}

bool SV_PointTouchEntity(const float* point, const GameEntity* ent) {
  // A point is a query with no radius or height, so the shape rules of SV_BoundsTouchEntity apply
  // to it unchanged.
  const SvTouchQuery query = {{point[0], point[1], point[2]}, 0.0f, 0.0f};
  return SV_BoundsTouchEntity(&query, ent);
}

bool SV_SetBrushModel(GameEntity* ent) {
  // The lines after the error use the index as it is, so they count on ERR_DROP leaving the
  // function.
  if (!CM_IsValidInlineModel(ent->modelIndex)) {
    Com_Error(ERR_DROP, "Invalid brush model assigned to entity [%s]\n",
              SL_DebugConvertToString(G_ModelNameForIndex(ent->modelIndex)));
  }
  // Box and contents are set before SV_LinkEntity, so that the entity is linked with the new
  // model's values and not the old ones.
  CM_GetInlineModelBounds(ent->modelIndex, &ent->box);
  ent->contents = CM_GetInlineModelContents(ent->modelIndex);
  SV_LinkEntity(ent);
  return true;
}

bool SV_SetClipModel(GameEntity* ent) {
  CM_GetModelBounds(ent->modelIndex, &ent->box);
  ent->contents = CM_GetModelContents(ent->modelIndex);
  SV_LinkEntity(ent);
  return true;
}

void SV_SetMapCenter(const float* origin) {
  for (int a = 0; a < 3; a++) {
    s_svGame.worldOrigin[a] = origin[a];
    // The upper limit lies one unit further in than the lower one. With a half size of 1000 and a
    // margin of 10 around 0, the range would be -990 to 989.
    s_svGame.worldMins[a] = origin[a] - SV_WORLD_HALF_SIZE + SV_WORLD_MARGIN;
    s_svGame.worldMaxs[a] = origin[a] + SV_WORLD_HALF_SIZE - 1.0f - SV_WORLD_MARGIN;
  }
  char text[128];
  snprintf(text, sizeof(text), "%f %f %f", static_cast<double>(origin[0]), static_cast<double>(origin[1]),
           static_cast<double>(origin[2]));
  SV_SetConfigstring(SV_WORLD_ORIGIN_CONFIGSTRING, text);
}

void SV_GetWorldBounds(float* mins, float* maxs) {
  for (int a = 0; a < 3; a++) {
    mins[a] = s_svGame.worldMins[a];
    maxs[a] = s_svGame.worldMaxs[a];
  }
}

void SV_ClampToWorldBounds(float* point) {
  // Limits are inclusive and each axis is clamped on its own. Until SV_SetMapCenter has run, the
  // limits are zero and a point would collapse to the origin.
  for (int a = 0; a < 3; a++) {
    if (point[a] < s_svGame.worldMins[a]) point[a] = s_svGame.worldMins[a];
    if (point[a] > s_svGame.worldMaxs[a]) point[a] = s_svGame.worldMaxs[a];
  }
}

void SV_SetGameEndTime(int time) {
  char text[16];
  SV_GetConfigstring(SV_TIME_CONFIGSTRING, text, sizeof(text));
  // Compared with the published time, not the last one asked for, so small shifts add up until
  // they pass the slack and are published. The 64-bit difference cannot overflow for times far
  // apart, and an empty string counts as 0.
  const int64_t diff = static_cast<int64_t>(time) - std::atoi(text);
  if (diff <= SV_TIME_CONFIGSTRING_SLACK && diff >= -SV_TIME_CONFIGSTRING_SLACK) return;
  snprintf(text, sizeof(text), "%i", time);
  SV_SetConfigstring(SV_TIME_CONFIGSTRING, text);
}

bool SV_EntityIsLinkedSolid(const GameEntity* ent) { return ent->linked && !(ent->svFlags & 1); }

// Client slots

void SV_LocateGameData(GameEntity* gentities, int numEntities, void* clients, int clientSize) {
  // Only the addresses are stored. The arrays stay with the game and must outlive their use here,
  // and this must be called again if they move.
  g_sv.gentities = gentities;
  g_sv.numEntities = numEntities;
  g_sv.gameClients = static_cast<uint8_t*>(clients);
  g_sv.gameClientSize = clientSize;
}

PlayerState* SV_GetClientPlayerState(int clientNum) {
  if (!g_sv.gameClients) return nullptr;
  // The game's client record is opaque here and is stepped over by its size in bytes: client 3
  // with records of 1000 bytes starts at byte 3000. The player state must be the record's first
  // member.
  return reinterpret_cast<PlayerState*>(g_sv.gameClients + static_cast<size_t>(clientNum) * g_sv.gameClientSize);
}

void SV_GetLastUsercmd(int clientNum, UserCmd* out) { *out = SV_Client(clientNum)->lastUsercmd; }

int SV_GetClientPing(int clientNum) { return SV_Client(clientNum)->medianPing; }

const char* SV_GetClientIdText(int entityNum) {
  // Client slots take the first entity numbers, so an entity past the client count has no id and
  // gets an empty string.
  if (entityNum >= 0 && entityNum < g_svs.clientCount) return SV_Client(entityNum)->playerIdText;
  return "";
}

bool SV_IsLocalClient(int clientNum) {
  const uint32_t type = SV_Client(clientNum)->netchan.remoteAddress.type;
  // Bots count as local along with the host's own player, since neither has a remote machine.
  return type == NA_BOT || type == NA_LOOPBACK;
}

uint8_t SV_GetClientSessionFlag(int clientNum) { return SV_Client(clientNum)->sessionFlag; }

int SV_CountActiveClients() {
  int count = 0;
  for (int i = 0; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state == CS_ACTIVE) count++;
  }
  return count;
}

void SV_GetUserinfo(int clientNum, char* buffer, int size) {
  // As in SV_SetBrushModel, Com_Error must not return: the copy below relies on a size of at least
  // 1 and a valid slot.
  if (size < 1) Com_Error(ERR_DROP, "\x1f" "SV_GetUserinfo: bufferSize == %i", size);
  if (clientNum < 0 || clientNum >= g_svs.clientCount) {
    Com_Error(ERR_DROP, "\x1f" "SV_GetUserinfo: bad index %i\n", clientNum);
  }
  I_strncpy(buffer, SV_Client(clientNum)->userinfo, size);
}

void SV_SetUserinfo(int clientNum, const char* text) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) {
    Com_Error(ERR_DROP, "\x1f" "SV_SetUserinfo: bad index %i\n", clientNum);
  }
  ServerClient* client = SV_Client(clientNum);
  I_strncpy(client->userinfo, text ? text : "", SV_USERINFO_SIZE);
  // The name is read back from the stored userinfo, not from text, so both agree even when the
  // text was cut to fit. Null text empties the userinfo first.
  I_strncpy(client->name, Info_ValueForKey(client->userinfo, Dvar_HashName("name")), SV_NAME_SIZE);
}

// The party and the session

uint32_t SV_GetClientTalkMask(int clientNum) {
  const SessionData* session = Live_GetActiveSession();
  // A registered member gets the session's own mask. Otherwise a local server lets everybody talk,
  // and failing that only the host's bit is set: a host at index 2 gives 1 << 2, which is 4.
  if (session && Session_IsMemberRegistered(session, clientNum)) {
    return Session_GetMemberTalkerMask(session, clientNum);
  }
  if (SV_IsLocalServerRunning()) return SV_ALL_TALK_MASK;
  return 1u << Session_GetHostMemberIndex(session);
}

bool SV_HasPartyTeam(int clientNum) {
  // Party teams count only in an active online session outside the virtual lobby, and only for
  // human players on remote machines. SV_GetPartyTeam answers 0 for everyone else.
  if (!Live_IsGameSessionActive() || !Live_IsOnlineGame() || SV_VirtualLobbyMode()) return false;
  return SV_Client(clientNum)->clientKind == SV_CLIENT_KIND_HUMAN && !SV_IsLocalClient(clientNum);
}

int SV_GetPartyTeamById(int clientNum) {
  const PartyData* party = Party_GetLobbyParty();
  if (!party || !Party_IsTeamBased(party)) return 0;
  // Looked up by player id, not by slot number. A missing party or one without teams gives 0,
  // which SV_IsClientTeamFixedByLobby reads as no fixed team.
  return Party_GetMemberTeam(party, SV_Client(clientNum)->playerId);
}

int SV_GetPartyTeam(int clientNum) { return SV_HasPartyTeam(clientNum) ? SV_GetPartyTeamById(clientNum) : 0; }

bool SV_IsClientTeamFixedByLobby(int clientNum) { return SV_GetPartyTeam(clientNum) != 0; }

void SV_SetPartyMemberTeam(int clientNum, int team) {
  PartyData* party = Party_GetLobbyParty();
  if (party) Party_SetMemberTeam(party, SV_Client(clientNum)->playerId, team);
}

// Both threads ask; the copy and the walk run under a spin guard.
bool SV_IsGroupMateActive(int clientNum) {
  if (!Live_IsOnlineGame()) return false;
  ServerGameGlobals& g = s_svGame;
  // A failed exchange writes the value it found into expected, so the loop sets it back to 0.
  // Otherwise the next try would succeed against a guard that is still held.
  uint32_t expected = 0;
  while (!g.groupGuard.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
  // Read before the copy: if the groups change in between, the older version is stored and the
  // next call copies again.
  const uint32_t version = Party_GetClientGroupsVersion();
  if (!g.groupsCopied || version != g.groupVersion) {
    g.groupCount = Party_CopyClientGroups(g.groups, PARTY_MAX_CLIENT_GROUPS);
    g.groupVersion = version;
    g.groupsCopied = true;
  }
  int group = -1;
  for (int i = 0; i < g.groupCount; i++) {
    if (g.groups[i].clientNum == clientNum) group = g.groups[i].group;
  }
  bool active = false;
  // A client found in no group keeps group -1 and the walk does not start. The client itself does
  // not count as its own mate, and a member's number is range checked before it indexes the slots.
  for (int i = 0; group >= 0 && i < g.groupCount && !active; i++) {
    const int other = g.groups[i].clientNum;
    active = other != clientNum && g.groups[i].group == group && other >= 0 && other < g_svs.clientCount &&
             g_svs.clients[other].state >= CS_ACTIVE;
  }
  // Each path after taking the guard must come through here. An early return above would leave the
  // other thread spinning.
  g.groupGuard.store(0, std::memory_order_release);
  return active;
}

bool SV_GetLocalLobbyRecord(int index, uint8_t* outFlag, uint8_t* outRecord) {
  // A bad index returns false and leaves both outputs untouched, so the caller must look at the
  // result first.
  if (index < 0 || index >= SV_LOBBY_RECORDS) return false;
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  *outFlag = s_svGame.lobbyFlags[index];
  memcpy(outRecord, s_svGame.lobbyRecords[index], SV_LOBBY_RECORD_SIZE);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  return true;
}

void SV_SetLocalLobbyRecord(int index, uint8_t flag, const uint8_t* record) {
  if (index < 0 || index >= SV_LOBBY_RECORDS) return;
  // Flag and record change inside one section, so a reader cannot pair a new flag with an old
  // record.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  s_svGame.lobbyFlags[index] = flag;
  memcpy(s_svGame.lobbyRecords[index], record, SV_LOBBY_RECORD_SIZE);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
}

void SV_ClearClientMarks(int clientNum, int keep) {
  for (PositionHistoryRecord& record : g_svHistory.records) {
    // A nonzero keep preserves the position marks, but the bone marks are cleared either way. Bone
    // marks exist only for the first SV_HISTORY_CLIENTS clients, hence the range test.
    if (!keep) record.recorded[clientNum] = 0;
    if (clientNum < SV_HISTORY_CLIENTS) record.bonesRecorded[clientNum] = 0;
  }
}

void SV_MarkClientScriptObjects() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    // The same state test as in SV_RenewClientScriptObjects, so both walk the same slots.
    if (g_svs.clients[i].state >= CS_MIGRATED) Scr_MarkObject(g_svs.clients[i].scriptId);
  }
}

void SV_RenewClientScriptObjects() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient& client = g_svs.clients[i];
    if (client.state < CS_MIGRATED) continue;
    // The slot's own reference is given up before the id is overwritten, or the old object could
    // no longer be released. Ids read from the slot earlier must not be used after this.
    Scr_RemoveRefToObject(client.scriptId);
    client.scriptId = static_cast<uint16_t>(Scr_AllocArray());
  }
}

// Bots

bool SV_BotReady(int clientNum) {
  return SV_Client(clientNum)->clientKind == SV_CLIENT_KIND_BOT && SV_StreamIsPendingClear(clientNum);
}

bool SV_BotBegin(int clientNum) {
  if (!SV_BotReady(clientNum)) return false;
  ServerClient* client = SV_Client(clientNum);
  // The game state goes out before the bot enters the world. A bot has no player input yet, so it
  // enters with a zeroed command.
  SV_SendClientGameState(client);
  const UserCmd cmd = {};
  SV_ClientEnterWorld(client, &cmd);
  return true;
}

// Other helpers

const char* SV_CmdArgv(int n) { return Cmd_ServerArg(n); }

void SV_DrainLoopbackPackets() {
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  NetMsg msg;
  NetAdr from;
  // Packets are read and thrown away until the queue is empty. The message is set up again after
  // each one, so that the next starts from an empty buffer.
  MSG_Init(&msg, buffer, sizeof(buffer));
  while (NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) MSG_Init(&msg, buffer, sizeof(buffer));
}

int SV_NoStreamSlot() { return 0; }
