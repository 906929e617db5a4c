/*
 * Serves the client game from per-client globals: configstrings, snapshots, stored commands, its
 * clock and the values it hands the command builder. CL_StartClientGame initialises the client
 * game and leaves the client primed; the first CL_SetCGameTime that finds a new snapshot calls
 * CL_EnterActiveState, which makes the client active and seeds the clock that later calls advance.
 * Snapshots and commands sit in rings addressed by growing numbers, so CL_GetSnapshot and
 * CL_GetUserCmd check that the wanted entry is still held before copying it. Com_Error with
 * ERR_DROP does not return, and the code after such a check relies on that.
 */
#include "client/cl_cgame.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_client_clock.h"
#include "cgame/cg_main.h"
#include "client/cl_controller.h"
#include "client/cl_gamemsg.h"
#include "client/cl_init.h"
#include "client/cl_local.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_messages.h"
#include "online/party/party_session.h"
#include "online/platform/live_main.h"
#include "online/platform/live_presence.h"
#include "online/platform/online_stats.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_material.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_usercmd.h"
#include "client/con_channels.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "net/net_const_strings.h"
#include "playerdata/division.h"
#include "playerdata/live_storage_stats.h"
#include "sound/snd_alias.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_menu_commands.h"

ClientGameTime g_clCGameTime[CL_MAX_LOCAL_CLIENTS];

// CL_ConfigstringModified and CL_RebuildGamestate copy CL_GAMESTATE_SIZE bytes from the start of
// the structure. A member added before text would push the end of the text out of that copy;
// members after text, such as ones not part of the game state, stay untouched by a restore.
static_assert(offsetof(Configstrings, text) + CL_MAX_GAMESTATE_CHARS == CL_GAMESTATE_SIZE,
              "the rebuild copies offsets, dataCount and text as one block");

namespace {

// A marker returned by CL_ConfigstringCategory; the code here compares it for equality and needs
// it to differ from -1 (plain) and 0 (constant, not overridable).
constexpr int CL_OVERRIDABLE_CATEGORY = 25;
constexpr uint32_t CL_DVAR_LOCAL_SERVER = 0x71FC31FE;
constexpr uint32_t CL_DVAR_CGAME_CLEAR = 0xEDCCC946;
constexpr uint32_t CL_INFO_MAPNAME = 0x86B15458;
constexpr uint32_t CL_INFO_GAMETYPE = 0x8B8C71AD;
constexpr int CL_SNAPSHOT_SKIP_ACTIVE = 0x2;

// Indexed by the digit after the colour escape, '0' to '7'. Entry 7, white, is also what
// CL_GetColorForChar falls back to.
constexpr float kFixedColors[8][4] = {
    {0, 0, 0, 1},    {1, 0.36f, 0.36f, 1}, {0, 1, 0, 1}, {0.9f, 0.78f, 0.1f, 1},
    {0, 0, 1, 1},    {0, 1, 1, 1},         {1, 0.36f, 1, 1}, {1, 1, 1, 1},
};
// '8', '9' and ':' until the team colours are refreshed.
float s_clVariableColors[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};

char s_clMapPath[96];
// The view origin and forward axis of each local client's last scene.
float s_clViewOrigin[CL_MAX_LOCAL_CLIENTS][3];
float s_clViewForward[CL_MAX_LOCAL_CLIENTS][3];

// The constant-string category of an index: -1 for a plain one.
int CL_ConfigstringCategory(int index) {
  if (!NetConstStrings_IsConfigstringConst(index)) return -1;
  return NetConstStrings_IsConfigstringOverridable(index) ? CL_OVERRIDABLE_CATEGORY : 0;
}

// Step 4 of a change: the game state rebuilt with the new text at its index; false when it
// no longer fits, with the old state back in place.
bool CL_RebuildGamestate(Configstrings* cs, const Configstrings* old, int changed, const char* text) {
  // Offset 0 stands for an empty string: cleared entries keep it, and storing starts at 1 so that
  // no real text lands there. text[0] is not written here, so it must already hold a terminator.
  memset(cs->offsets, 0, sizeof(cs->offsets));
  cs->dataCount = 1;
  for (int i = 0; i < CL_MAX_CONFIGSTRINGS; i++) {
    // Unchanged strings are read from the copy, since writing into cs->text overwrites the old
    // texts while later ones are still needed.
    const char* s = i == changed ? text : old->text + old->offsets[i];
    if (!*s) continue;
    const int length = static_cast<int>(strlen(s));
    // The 1 is the terminator. With dataCount at 131070 a one-letter string ends exactly at 131072
    // and fits; a two-letter one does not.
    if (length + 1 + cs->dataCount > CL_MAX_GAMESTATE_CHARS) {
      // By now offsets, dataCount and part of the text are half rebuilt, so the whole block is put
      // back, not just the changed string.
      memcpy(cs, old, CL_GAMESTATE_SIZE);
      return false;
    }
    cs->offsets[i] = cs->dataCount;
    memcpy(cs->text + cs->dataCount, s, static_cast<size_t>(length) + 1);
    cs->dataCount += length + 1;
  }
  return true;
}

// Counts as local when the server runs in this process or when the dvar says so; callers use it to
// allow pausing and to leave the map name dvar alone.
bool CL_IsLocalServer() { return CL_IsLocalServerRunning() || Dvar_GetBoolByHash(CL_DVAR_LOCAL_SERVER); }

// Step 2 of the snapshot copy: every ring the snapshot uses still holds its entries.
bool CL_SnapshotRingsIntact(const ClientSnapshotState* st, const ClientSnapshot* s) {
  // The counters grow without wrapping, so their difference tells how far the ring has been
  // written since this snapshot; a full ring or more means its entries can be gone. A baseline
  // snapshot takes its entities from the baselines and is excused from this one test.
  if (st->parseEntitiesNum - s->firstEntity  >= CL_MAX_PARSE_ENTITIES && !(s->snapFlags & CL_SNAPFLAG_BASELINE)) return false;
  if (st->parseClientsNum - s->firstClient >= CL_MAX_PARSE_CLIENTS) return false;
  // A capacity of 0 switches the test off, here and for the side blocks and omnvars below.
  if (st->agentCapacity && st->parseAgentsNum - s->firstAgent >= st->agentCapacity) return false;
  if (st->sideBlockCapacity && s->sideBlockPresent && st->parseSideBlocksNum - s->sideBlockPosition >= st->sideBlockCapacity) {
    return false;
  }
  if (st->omnvarCapacity && st->parseOmnvarsNum - s->firstOmnvar >= st->omnvarCapacity) return false;
  return true;
}

}  // namespace

// Game state

const char* CL_ConfigstringRawText(int index) { return CL_GetConfigstring(0, index); }

// Picks the text in effect for an index, reading local client 0. A plain index gives the received
// string, an overridable one gives the received string unless it is empty and then the constant,
// and a fixed constant gives its own text. A null constant becomes an empty string, so callers can
// compare the result directly.
const char* CL_ConfigstringText(int index) {
  const int category = CL_ConfigstringCategory(index);
  if (category < 0) return CL_GetConfigstring(0, index);
  if (category == CL_OVERRIDABLE_CATEGORY) {
    const char* own = CL_GetConfigstring(0, index);
    if (*own) return own;
  }
  const char* constant = NetConstStrings_GetConfigstringText(index);
  return constant ? constant : "";
}

// Applies one configstring command from the tokenizer: argument 1 is the index, argument 2 the new
// text. It checks the index, stops early if the text is already in effect, and otherwise rebuilds
// the game state from a scratch copy.
void CL_ConfigstringModified(int localClient) {
  const int index = atoi(Cmd_GetArg(1));
  // The index is used on arrays below, so this must come first. Text that is not a number gives 0
  // from atoi and passes as index 0.
  if (index < 0 || index >= CL_MAX_CONFIGSTRINGS) Com_Error(ERR_DROP, "\x1f" "configstring > MAX_CONFIGSTRINGS");
  // Categories -1 and 25 may be changed by the server; category 0, a constant both sides must
  // share, ends the session instead.
  if (CL_ConfigstringCategory(index) >= 0 && CL_ConfigstringCategory(index) != CL_OVERRIDABLE_CATEGORY) {
    Com_Error(ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  }
  // A command without a text argument empties the string; the rebuild then leaves its offset at 0.
  const char* text = Cmd_Argc() > 2 ? Cmd_GetArg(2) : "";
  Configstrings* cs = &g_clConfigstrings[localClient];
  // Equal text needs no rebuild, but the stored server id can still lag behind its configstring,
  // so that index is checked before leaving.
  if (!strcmp(text, CL_ConfigstringText(index))) {
    if (index == CL_CONFIGSTRING_SERVERID && cs->serverId != atoi(CL_GetConfigstring(localClient, index))) {
      CL_UpdateServerId();
    }
    return;
  }
  ScratchBuffer scratch;
  Scratch_Begin(&scratch, CL_GAMESTATE_SIZE);
  Configstrings* old = static_cast<Configstrings*>(Scratch_GetBuffer(&scratch));
  memcpy(old, cs, CL_GAMESTATE_SIZE);
  const bool fits = CL_RebuildGamestate(cs, old, index, text);
  // The error unwinds past this frame: the scratch buffer goes back first.
  Scratch_End(&scratch);
  if (!fits) Com_Error(ERR_DROP, "\x1f" "MAX_GAMESTATE_CHARS exceeded");
  // Runs after the rebuild so that the new id text is already in the block.
  if (index == CL_CONFIGSTRING_SERVERID) CL_UpdateServerId();
}

int CL_ServerCommandSequence(int localClient) { return g_clConn[localClient].serverCommandSequence; }

// The mask maps a sequence to its ring slot without checking its age: a sequence that has left the
// ring yields the text of the newer command in that slot. Callers bound it with
// CL_ServerCommandSequence; CL_ServerCommandInGameState uses the same slots and has the same
// limit.
const char* CL_ServerCommandText(int localClient, int sequence) {
  return g_clConn[localClient].serverCommands[sequence & CL_RELIABLE_MASK];
}

bool CL_ServerCommandInGameState(int localClient, int sequence) {
  const ClientConnection* conn = &g_clConn[localClient];
  return conn->serverCommandFlags[sequence & CL_RELIABLE_MASK] == conn->gameStateBit;
}

// Snapshots

bool CL_GetSnapshot(int localClient, int snapshotNumber, ClientGameSnapshot* out) {
  const ClientSnapshotState* st = &g_clSnap[localClient];
  const ClientBaselines* bl = &g_clBaselines[localClient];
  // A number beyond the newest snapshot is a caller's mistake and drops the game, whereas one too
  // old is ordinary and returns false.
  if (snapshotNumber > st->snap.messageNum) {
    Com_Error(ERR_DROP, "\x1f" "CL_GetSnapshot: snapshotNumber > cl->snapshot.messageNum");
  }
  if (st->snap.messageNum - snapshotNumber >= CL_PACKET_BACKUP) return false;
  const ClientSnapshot* s = &st->snapshots[snapshotNumber & CL_PACKET_MASK];
  // The slot can hold a different message than the one asked for, if that one never arrived or was
  // not usable. Up to this point out is untouched, so a false return leaves the caller's record as
  // it was.
  if (!s->valid || s->messageNum != snapshotNumber || !CL_SnapshotRingsIntact(st, s)) return false;
  out->snapFlags = static_cast<uint32_t>(s->snapFlags);
  out->ping = s->ping;
  out->serverTime = s->serverTime;
  out->serverCommandSequence = s->serverCommandNum;
  out->ps = s->ps;
  out->scores = s->scores;
  // One ring entry holds the complete slot array for a snapshot, so a single copy is enough. The
  // mask needs a ring size that is a power of two.
  memcpy(out->omnvars, st->parseOmnvars[s->firstOmnvar & (CL_MAX_PARSE_OMNVARS - 1)].slots, sizeof(out->omnvars));
  // A baseline snapshot has no entities of its own in the parse ring: they come from the baselines
  // by plain index, and so does the side block.
  const bool fromBaseline = (s->snapFlags & CL_SNAPFLAG_BASELINE) != 0;
  // Counts are cut to the size of the record's arrays: 1100 entities would give the first 1024.
  // The client and agent counts below are limited the same way, to 18 and 24.
  out->numEntities = s->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? s->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
  for (int i = 0; i < out->numEntities; i++) {
    out->entities[i] = fromBaseline ? bl->entities[i] : st->parseEntities[(s->firstEntity + i) & (CL_MAX_PARSE_ENTITIES - 1)];
  }
  out->numClients = s->numClients < CG_MAX_SNAPSHOT_CLIENTS ? s->numClients : CG_MAX_SNAPSHOT_CLIENTS;
  // The modulo wraps a run that crosses the end of the ring, and works for sizes that are not
  // powers of two.
  for (int i = 0; i < out->numClients; i++) out->clients[i] = st->parseClients[(s->firstClient + i) % CL_MAX_PARSE_CLIENTS];
  out->numAgents = s->numAgents < CG_MAX_SNAPSHOT_AGENTS ? s->numAgents : CG_MAX_SNAPSHOT_AGENTS;
  for (int i = 0; i < out->numAgents; i++) out->agents[i] = st->parseAgents[(s->firstAgent + i) % CL_MAX_PARSE_AGENTS];
  const ClientSideBlock& block = fromBaseline ? bl->sideBlock : st->sideBlocks[s->sideBlockPosition & (CL_SIDE_BLOCK_RING - 1)];
  static_assert(sizeof(block.words) == CG_SIDE_BLOCK_SIZE, "the side block");
  memcpy(out->sideBlock, block.words, CG_SIDE_BLOCK_SIZE);
  return true;
}

// Gives the same number as CL_GetLatestSnapshotNumber; they differ in the second value, which here
// is the server's time of the snapshot and there the client's time of its arrival.
void CL_GetCurrentSnapshotNumber(int localClient, int* number, int* serverTime) {
  *number = g_clSnap[localClient].snap.messageNum;
  *serverTime = g_clSnap[localClient].snap.serverTime;
}

void CL_GetLatestSnapshotNumber(int localClient, int* number, int* arrivalTime) {
  *number = g_clSnap[localClient].snap.messageNum;
  *arrivalTime = g_clSnap[localClient].latestArrivalTime;
}

// User commands

bool CL_GetUserCmd(int localClient, int cmdNumber, UserCmd* out) {
  const ClientInput* in = &g_clInput[localClient];
  // The newest number itself may be asked for; anything above it is an error.
  if (cmdNumber > in->cmdNumber) Com_Error(ERR_DROP, "\x1f" "CL_GetUserCmd: %i >= %i", cmdNumber, in->cmdNumber);
  // With the newest command at N, the ring holds N - CL_CMD_BACKUP + 1 to N; older slots have been
  // reused.
  if (cmdNumber <= in->cmdNumber - CL_CMD_BACKUP) return false;
  *out = in->cmds[cmdNumber & CL_CMD_MASK];
  return true;
}

int CL_LatestUserCmdNumber(int localClient) { return g_clInput[localClient].cmdNumber; }

// Time

void CL_SetCGameTime(int localClient) {
  // Computes the client's idea of server time as realtime plus a delta, after moving a primed
  // client to active. Clients in other states are left alone.
  LocalClientStatus* status = &g_clLocal[localClient];
  ClientSnapshotState* st = &g_clSnap[localClient];
  ClientGameTime* t = &g_clCGameTime[localClient];
  if (status->connectionState == CA_PRIMED) {
    if (!st->newSnapshots) return;
    // Consumed here because CL_EnterActiveState sets the delta from this very snapshot; otherwise
    // the correction further down would run on it again.
    st->newSnapshots = 0;
    CL_EnterActiveState(localClient);
    // CL_EnterActiveState can refuse a snapshot by its flags. The client then stays primed and
    // waits for the next one.
    if (status->connectionState != CA_ACTIVE) return;
  } else if (status->connectionState != CA_ACTIVE) {
    return;
  }
  if (!st->snap.valid) Com_Error(ERR_DROP, "\x1f" "CL_SetCGameTime: !cl->snap.valid");
  // The clock stands still only when the pause is both requested and acknowledged, and the server
  // is local; a remote server would run on.
  if (Dvar_GetIntByHash(CL_DVAR_PAUSE_ACK) && Dvar_GetIntByHash(CL_DVAR_PAUSE) && CL_IsLocalServer()) return;
  // Server time going backwards is accepted only from the server named localhost; from another it
  // drops the game. The test must precede the update of oldFrameServerTime.
  if (st->snap.serverTime < st->oldFrameServerTime) {
    if (strcmp(g_clRuntime.serverName, "localhost") != 0) {
      Com_Error(ERR_DROP, "\x1f" "cl->snap.serverTime < cl->oldFrameServerTime");
    }
    CL_EnterActiveState(localClient);
  }
  st->oldFrameServerTime = st->snap.serverTime;
  // The correction must come before now is computed, so that this frame already uses the adjusted
  // delta.
  if (st->newSnapshots) CG_AdjustServerTimeDelta(localClient);
  const int32_t now = g_clRuntime.realtime + t->serverTimeDelta;
  // Takes the later of the two times: if a lowered delta gives 9990 after a frame at 10000, the
  // time stays at 10000.
  t->serverTime = now > t->oldServerTime ? now : t->oldServerTime;
  t->oldServerTime = t->serverTime;
  // Set when the uncorrected time has come within 8 of the newest snapshot or passed it: for a
  // snapshot at 10000, from 9992 on.
  t->extrapolatedSnapshot = now >= st->snap.serverTime - 8 ? 1 : 0;
}

void CL_EnterActiveState(int localClient) {
  ClientSnapshotState* st = &g_clSnap[localClient];
  // With this flag set nothing is changed, neither state nor clock, and callers must check
  // connectionState to learn the outcome.
  if (st->snap.snapFlags & CL_SNAPSHOT_SKIP_ACTIVE) return;
  g_clLocal[localClient].connectionState = CA_ACTIVE;
  g_clConn[localClient].fastRestart = 0;
  // Joining someone else's ranked match costs a forfeit until the match's end takes it back.
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  if (CL_IsLocalServerRunning()) {
    Division_ClearForfeitMark(controller);
  } else if (Dvar_GetIntByHash(DIVISION_DVAR_RANKED_PLAY) == 1) {
    Division_ChargeForfeit(controller);
  }
  // A menu left open in the front end (the main menu after leaving a match) does not stay over
  // the match; a local server's load closed them already.
  if (!CL_IsLocalServerRunning() && g_clRuntime.uiStarted) UI_ResetAllMenus(localClient);
  // The Lua UI builds the match's HUD now that the player's game is there.
  LUI_SendInitHud(CL_GetLocalClientControllerIndex(localClient));
  // The delta makes realtime plus delta equal the snapshot's time: a snapshot at 50000 received
  // into realtime 12000 gives 38000.
  ClientGameTime* t = &g_clCGameTime[localClient];
  t->serverTime = st->snap.serverTime;
  t->serverTimeDelta = st->snap.serverTime - g_clRuntime.realtime;
  CL_RebaseGameMessageTimes(localClient, t->serverTime);
}

void CL_RestartActiveState(int localClient) {
  if (g_clLocal[localClient].connectionState == CA_ACTIVE) CL_EnterActiveState(localClient);
}

// Client game life cycle

void CL_StartClientGame(int localClient) {
  // The order matters: the state goes to loading before the client game initialises, and to primed
  // as the last step, because CL_SetCGameTime starts acting on the client once it is primed.
  LocalClientStatus* status = &g_clLocal[localClient];
  ClientConnection* conn = &g_clConn[localClient];
  status->keyFocus &= ~1u;
  if (Dvar_FindByHash(CL_DVAR_CGAME_CLEAR)) Dvar_SetStringByHash(CL_DVAR_CGAME_CLEAR, "", "");
  const char* info = CL_GetConfigstring(localClient, 0);
  char map[64];
  char gameType[64];
  I_strncpy(map, Info_ValueForKey(info, CL_INFO_MAPNAME), sizeof(map));
  I_strncpy(gameType, Info_ValueForKey(info, CL_INFO_GAMETYPE), sizeof(gameType));
  // The hash serves both as the key in the server info and as the dvar. With a local server the
  // dvar is left as it stands.
  if (!CL_IsLocalServer() && Dvar_FindByHash(CL_INFO_MAPNAME)) Dvar_SetStringByHash(CL_INFO_MAPNAME, "", map);
  snprintf(s_clMapPath, sizeof(s_clMapPath), "maps/mp/%s.d3dbsp", map);
  Live_SetMapPresence(map);
  OnlineStats_OnClientGameStart(CL_GetLocalClientControllerIndex(localClient));
  LiveStorage_BeginPlay(localClient);
  status->connectionState = CA_LOADING;
  status->clientGameStarted = 1;
  // Set before initialisation, so that a start that is cut short can still be undone by
  // CL_ShutdownClientGame, which does nothing without it. cgameRunning follows once initialisation
  // has returned.
  g_clCGameTime[localClient].cgameStarted = 1;
  CG_InitClientGame(localClient, conn->serverMessageSequence, conn->serverCommandSequence,
                    static_cast<int>(conn->clientNum));
  g_clCGameTime[localClient].cgameRunning = 1;
  g_clFlags.waitingForServerLoad = 0;  // the frame may run from now on
  R_LoadMaterialOverridesForGame();
  CL_InitGameMessageWindows();
  CL_ClearGameMessageWindows(localClient);
  Con_InitGameMsgWindowFilters();
  status->connectionState = CA_PRIMED;
}

bool CL_IsCGameRunning(int localClient) { return g_clCGameTime[localClient].cgameRunning != 0; }

void CL_ShutdownClientGame(int localClient) {
  ClientGameTime* t = &g_clCGameTime[localClient];
  // Makes a repeated call, or one without a start, harmless: the party and the statistics are told
  // once per start.
  if (!t->cgameStarted) return;
  CG_ShutdownClientGame(localClient);
  PartyData* lobby = Party_GetLobbyParty();
  if (Party_IsHosting(lobby) && PartyHost_IsMatchInProgress(lobby)) PartyHost_OnClientGameShutdown(lobby);
  // A lone lobby host leaving its own lobby is no unclean end, nor a clean one.
  const bool loneLobbyHost = Live_IsLobbyHosting() && Party_CountMembers(Party_GetLobbyParty()) <= 1;
  OnlineStats_OnClientGameEnd(CL_GetLocalClientControllerIndex(localClient), loneLobbyHost);
  t->cgameStarted = 0;
  t->cgameRunning = 0;
  g_clLocal[localClient].clientGameStarted = 0;
}

void CL_RestartClientGameState(int localClient) {
  // Initialises again without a shutdown and leaves cgameStarted and cgameRunning alone. Going
  // back to primed makes the next new snapshot enter the active state and seed the clock afresh.
  ClientConnection* conn = &g_clConn[localClient];
  CG_InitClientGame(localClient, conn->serverMessageSequence, conn->serverCommandSequence,
                    static_cast<int>(conn->clientNum));
  g_clLocal[localClient].connectionState = CA_PRIMED;
}

// Values for the command builder

void CL_SetExtraButtons(int localClient, uint32_t bits) { g_clInput[localClient].cgExtraButtons |= bits; }
// Replaces the stored scale, whereas CL_SetExtraButtons adds bits to those already there and
// cannot clear one.
void CL_SetMouseSensitivityScale(int localClient, float scale) { g_clInput[localClient].cgSensitivity = scale; }
void CL_SetAngleOffset(int localClient, const float* offset) {
  memcpy(g_clInput[localClient].cgAngleOffset, offset, sizeof(g_clInput[localClient].cgAngleOffset));
}

void CL_SetPredictedPlayerValues(int localClient, const PlayerState* ps) {
  ClientSnapshotState* st = &g_clSnap[localClient];
  memcpy(st->predictedSent, ps->origin, sizeof(st->predictedSent));
  memcpy(st->predictedMore, ps->velocity, sizeof(st->predictedMore));
  st->predictedWords[0] = static_cast<int32_t>(ps->bobCycle);
  st->predictedWords[1] = ps->psMember050;
  // Stamps the prediction with the current client game time, so CL_SetCGameTime must have run for
  // the frame first.
  st->predictedCommandTime = g_clCGameTime[localClient].serverTime;
}

void CL_SetWeapons(int localClient, WeaponValue weapon, WeaponValue offhand, int selectFlag) {
  ClientInput* in = &g_clInput[localClient];
  in->cgWeapon = weapon;
  in->cgOffhand = offhand;
  in->cgWeaponSelectFlag = selectFlag ? 1 : 0;
}

void CL_ResetWeaponSwitchInput(int localClient) { CL_SetWeapons(localClient, 0, 0, 0); }

void CL_SetViewAngles(int localClient, const float* angles) {
  memcpy(g_clInput[localClient].viewAngles, angles, sizeof(g_clInput[localClient].viewAngles));
}

void CL_SetAdsToggle(int localClient, uint8_t toggle) { g_clInput[localClient].adsToggle = toggle; }

// Replaces the stored commands the server has not yet run with one built from the newest
// snapshot's player state, so that old input is not replayed.
void CL_ClearPendingUserCmds(int localClient) {
  ClientInput* in = &g_clInput[localClient];
  const PlayerState* ps = &g_clSnap[localClient].snap.ps;
  UserCmd base;
  MSG_UserCmdFromPlayerState(ps, &base);
  for (int i = 0; i < CL_CMD_BACKUP; i++) {
    UserCmd* cmd = &in->cmds[(in->cmdNumber - i) & CL_CMD_MASK];
    // Walks from the newest command back and stops at the first one already run, since times fall
    // along the way. With commandTime 5000 and commands at 5050, 5030 and 5000, the first two are
    // replaced.
    if (cmd->serverTime <= ps->commandTime) break;
    *cmd = base;
  }
}

// Other services

int CL_GetScreenDimensions(int* width, int* height, float* aspect) {
  *width = g_clRuntime.screenWidth;
  *height = g_clRuntime.screenHeight;
  *aspect = *height ? static_cast<float>(*width) / static_cast<float>(*height) : 0.0f;
  // The height is also the result, so 0 tells the caller that there is no screen size yet; the
  // aspect is then 0 rather than a division by zero.
  return *height;
}

void CL_GetColorForChar(char c, float* rgba) {
  const float* color = kFixedColors[7];
  if (c >= '0' && c <= '7') color = kFixedColors[c - '0'];
  // ':' follows '9' in ASCII, so the three characters run on: ':' minus '8' is 2, the last entry.
  if (c >= '8' && c <= ':') color = s_clVariableColors[c - '8'];
  memcpy(rgba, color, 4 * sizeof(float));
}

void CL_GetViewOrigin(int localClient, float* out) { memcpy(out, s_clViewOrigin[localClient], sizeof(s_clViewOrigin[0])); }
void CL_GetViewForward(int localClient, float* out) { memcpy(out, s_clViewForward[localClient], sizeof(s_clViewForward[0])); }

void CL_RenderScene(int localClient, const GfxSceneDef* scene, int sceneFlags) {
  // Kept before the frame check below, so CL_GetViewOrigin and CL_GetViewForward stay current even
  // when nothing is drawn.
  memcpy(s_clViewOrigin[localClient], scene->viewOrigin, sizeof(s_clViewOrigin[0]));
  memcpy(s_clViewForward[localClient], scene->viewAxis[0], sizeof(s_clViewForward[0]));
  R_SetMaterialTime(scene->time);
  // Without a frame being built (no usable device) there is no view to take.
  if (!R_GetCurrentFrontEndFrame()) return;
  int viewIndex;
  R_BeginSceneView(&viewIndex);
  R_RenderScene(localClient, scene, viewIndex, 1.0f, static_cast<uint32_t>(sceneFlags));
}

void CL_SetWaitingScreenFlag(int localClient, int value) { g_clLocal[localClient].waitingScreen = value ? 1 : 0; }

bool CL_GetWaitingScreenFlag(int localClient) { return g_clLocal[localClient].waitingScreen != 0; }

bool CL_EnsureSkeleton(DObj* obj, int bone) {
  uint32_t mask[8] = {};
  // One bit in a 256-bit mask: bone 37 sets bit 5 of word 1. A bone out of range leaves the mask
  // empty, and the request still goes through.
  if (bone >= 0 && bone < 256) mask[bone >> 5] = 1u << (bone & 31);
  DObjAnimMat* mat;
  // The matrices are not needed here; the call is made for its effect and its success.
  return CL_GetSkeletonMatrices(obj, mask, &mat);
}

SndAlias* CL_PickSoundAliasByName(const char* list, uint32_t index) { return SND_PickSoundAliasByName(list, index); }

void CL_ReloadRendererMedia() {
  // Without an initialised client there is nothing to reload.
  if (CL_AnyLocalClientInitialised()) CL_InitRendererMedia();
}
