// The snapshot window. A snapshot is always read into the buffer that currentSnapshot does not
// point at, so the current one is never overwritten while it is current; when both pointers
// name one buffer no newer snapshot is waiting.

#include "cgame/cg_snapshot.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/weapons/cg_turret_sounds.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_servercmds.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/glass/cg_glass_states.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "fx/marks/fx_marks.h"
#include "game/g_snapshot_parts.h"
#include "net/omnvar.h"
#include "physics/ragdoll.h"
#include "render/frontend/r_cell_ents.h"
#include "ui/lui/lui_notify.h"
#include "vehicles/veh_client.h"

namespace {

constexpr uint32_t CG_STATUS_SPECTATING = 0x4000;
constexpr uint32_t CG_STATUS_FOLLOWING = 0x8000;
constexpr int32_t CG_EFLAG_TELEPORTED = 0x2;  // toggled by the server at each teleport
constexpr int32_t CG_EFLAG_OLD_EVENTS = 0x40;
constexpr int32_t CG_EFLAG_NEW_CORPSE = 0x100000;
constexpr int32_t CG_OLD_EVENT_AGE = 201;  // ms after which an entity's events are not replayed
constexpr int CG_FIRST_CORPSE = 42, CG_CORPSE_COUNT = 8;
constexpr int CG_FIRST_AGENT_CORPSE = 50, CG_AGENT_CORPSE_COUNT = 8;
constexpr int CG_CONNECTED_MESSAGE_SIZE = 192;
constexpr int CG_DEFAULT_INTERP_SLOTS = 4;
constexpr uint32_t CG_TYPE_WORD_UNSET = 0xFEFEFEFE;
constexpr float CG_UNLINKED_POSITION = 131072.0f;
constexpr uint32_t CG_TR_PHYSICS_FIRST = 12, CG_TR_PHYSICS_LAST = 14;

// One bit per entity number: the entities present before an advance.
struct CgEntitySet {
  uint32_t words[CG_MAX_ENTITIES / 32];
  bool Has(int n) const { return (words[n >> 5] >> (n & 31)) & 1; }
  void Add(int n) { words[n >> 5] |= 1u << (n & 31); }
  void Drop(int n) { words[n >> 5] &= ~(1u << (n & 31)); }
  bool Empty() const {
    uint32_t any = 0;
    for (uint32_t w : words) any |= w;
    return any == 0;
  }
};

// Signed difference of two clocks that may wrap.
int32_t CG_TimeDiff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

bool CG_ValidEntityNum(int n) { return n >= 0 && n < CG_MAX_ENTITIES; }

// The snapshot counts come from the client's buffers: a count past its array reads no further.
int CG_EntityCount(const ClientGameSnapshot* s) {
  return s->numEntities < 0 ? 0 : (s->numEntities > CG_MAX_SNAPSHOT_ENTITIES ? CG_MAX_SNAPSHOT_ENTITIES : s->numEntities);
}
int CG_ClientCount(const ClientGameSnapshot* s) {
  return s->numClients < 0 ? 0 : (s->numClients > CG_MAX_SNAPSHOT_CLIENTS ? CG_MAX_SNAPSHOT_CLIENTS : s->numClients);
}
int CG_AgentCount(const ClientGameSnapshot* s) {
  return s->numAgents < 0 ? 0 : (s->numAgents > CG_MAX_SNAPSHOT_AGENTS ? CG_MAX_SNAPSHOT_AGENTS : s->numAgents);
}
// The number of entity i of a snapshot: from the advance's list when it is that snapshot's.
struct CgEntityNumbers {
  const ClientGameSnapshot* snapshot;
  const uint16_t* list;
  int count;
  int operator[](int i) const { return list ? list[i] : snapshot->entities[i].number; }
};
CgEntityNumbers CG_NumbersOf(const ClientGameGlobals* cgs, const ClientGameSnapshot* s) {
  const int count = CG_EntityCount(s);
  const bool listed = cgs->numberedSnapshot == s && cgs->numberedCount == count;
  return {s, listed ? cgs->entityNumbers : nullptr, count};
}

// Agents are characters 18..41: another number would index past the character records.
CgClientInfo* CG_AgentInfo(int localClient, const AgentState& a) {
  return a.agentNum >= CG_FIRST_AGENT ? CG_GetClientInfo(localClient, a.agentNum) : nullptr;
}

// The next snapshot the client still holds after the last one asked for; numbers it no longer
// holds are skipped for good.
ClientGameSnapshot* CG_ReadNextSnapshot(int localClient, ClientGameGlobals* cgs) {
  ClientGameSnapshot* buffer = cgs->currentSnapshot == &cgs->snapshots[0] ? &cgs->snapshots[1] : &cgs->snapshots[0];
  while (cgs->requestedSnapshotNum < cgs->latestSnapshotNum) {
    cgs->requestedSnapshotNum++;
    if (CL_GetSnapshot(localClient, cgs->requestedSnapshotNum, buffer)) return buffer;
  }
  return nullptr;
}

// What an entity that leaves or is reset takes with it beside its client-entity record.
void CG_DropEntityRecords(int localClient, ClientEntity* cent) {
  if (cent->currentState.eType == ET_TURRET) CG_ResetTurretSounds(localClient, cent->currentState.number);
  CG_RemoveAttachmentsForEntity(localClient, cent->currentState.number);
  CG_UnlinkEntity(localClient, cent->currentState.number);
  Com_ClientDObjFree(cent->currentState.number);
  // The entity's own tree (a corpse's, a helicopter's) goes with its instance: a returning
  // entity makes a new one.
  if (cent->tree) Com_XAnimTreeFree(cent->tree);
  cent->tree = nullptr;
  CG_SetModelKeys(localClient, cent->currentState.number, 0, 0);
  CG_RemoveClientEntity(localClient, cent);
}

// The player state by sixteen-byte blocks: the string move memcpy takes for a record this size
// runs several times slower when source and destination lie a few bytes apart modulo 4 KiB, as
// the predicted state and the second snapshot buffer do.
void CG_CopyPlayerState(const PlayerState& from, PlayerState* to) {
  static_assert(sizeof(PlayerState) % 16 == 0, "whole blocks");
  const char* a = reinterpret_cast<const char*>(&from);
  char* b = reinterpret_cast<char*>(to);
  for (size_t i = 0; i < sizeof(PlayerState); i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
  }
}

void CG_CopyLerpSpan(const EntityState& es, CgEntityLerpSpan* span) {
  memcpy(span, &es.eFlags, sizeof(*span));
}

// A corpse takes its owner's looks when it is new, empty or another client's.
void CG_TakeCorpseLooks(int localClient, const EntityState& es) {
  CgClientInfo* corpse = CG_GetCorpseInfo(localClient, es.number);
  const CgClientInfo* owner = CG_GetClientInfo(localClient, es.clientNum);
  if (!corpse || !owner) return;
  if ((es.eFlags & CG_EFLAG_NEW_CORPSE) || !corpse->valid || corpse->characterNum != owner->characterNum) {
    XAnimTree* tree = corpse->tree;
    CG_CopyCorpseInfo(corpse, owner);
    corpse->tree = tree;
  }
  corpse->valid = 1;
}

void CG_TakeEventSequence(ClientEntity* cent, bool teleported, bool replayEvents) {
  if (!teleported) cent->lastEventSequence = replayEvents ? 0 : static_cast<uint32_t>(cent->currentState.eventCounter);
}

// Step 6 of an advance: the client slot's network record, with the rename and connected lines.
void CG_RefreshNetInfo(int localClient, ClientNetInfo* info, const ClientState& c) {
  info->clientNum = c.clientNum;
  info->patch = c.csMember91;
  info->patchBacking = c.csMember92;
  char name[CG_NET_NAME_SIZE + 1];
  memcpy(name, &c.csMember48, CG_NET_NAME_SIZE);
  name[CG_NET_NAME_SIZE] = 0;
  char stored[CG_NET_NAME_SIZE + 1];
  memcpy(stored, info->name, CG_NET_NAME_SIZE);
  stored[CG_NET_NAME_SIZE] = 0;
  if (strcmp(name, stored) == 0) return;
  if (stored[0]) {
    const char* renames = Loc_Translate("CGAME_PLAYERRENAMES");
    char line[CG_CONNECTED_MESSAGE_SIZE];
    I_snprintf(line, sizeof(line), "%s^7 %s %s", stored, renames ? renames : "CGAME_PLAYERRENAMES", name);
    CL_ConsolePrint(localClient, CON_CHANNEL_GAMENOTIFY, line, 0, 0, 0);
  }
  memcpy(info->name, name, CG_NET_NAME_SIZE);
  char composite[CG_CONNECTED_MESSAGE_SIZE];
  I_snprintf(composite, sizeof(composite), "MP_CONNECTED\x1f%s", name);
  const char* localized = Loc_LocalizeTextMessage(composite, "game message", 0);
  char message[CG_CONNECTED_MESSAGE_SIZE];
  I_strncpy(message, localized ? localized : composite, sizeof(message));
  CL_ConsolePrint(localClient, CON_CHANNEL_GAMENOTIFY, message, 0, 0, 0);
}

void CG_AdvanceClients(int localClient, ClientGameGlobals* cgs, const ClientGameSnapshot* s) {
  bool present[CG_MAX_CLIENTS] = {};
  for (int i = 0; i < CG_ClientCount(s); i++) {
    const ClientState& c = s->clients[i];
    if (c.clientNum >= CG_MAX_CLIENTS) continue;  // it would index past the client slots
    present[c.clientNum] = true;
    CG_RefreshNetInfo(localClient, &cgs->netInfo[c.clientNum], c);
    CG_ApplyClientState(localClient, c.clientNum, &cgs->netInfo[c.clientNum], &c,
                        CG_GetClientInfo(localClient, c.clientNum), &cgs->appearanceChanged, false);
  }
  // The slot's next occupant prints the connected line again.
  for (int i = 0; i < CG_MAX_CLIENTS; i++) {
    if (!present[i]) cgs->netInfo[i].name[0] = 0;
  }
  for (int i = 0; i < CG_AgentCount(s); i++) {
    const AgentState& a = s->agents[i];
    if (CgClientInfo* ci = CG_AgentInfo(localClient, a)) {
      CG_ApplyAgentState(localClient, a.agentNum, &a, ci, &cgs->appearanceChanged);
    }
  }
  CG_BuildScoreList(localClient, &cgs->localPredictedState, s);
}

// Step 12 of an advance: the local player's own entity, which the snapshot carries as its
// player state.
void CG_AdvanceLocalPlayer(int localClient, ClientGameGlobals* cgs, ClientGameSnapshot* s, CgEntitySet* before,
                           bool restartPending) {
  cgs->localPlayerEntityReset = 0;
  cgs->localPlayerTeleported = 0;
  ClientGameSnapshot* cur = cgs->currentSnapshot;
  const PlayerState& ps = s->ps;
  const int p = ps.clientNum;
  ClientEntity* cent = CG_GetClientEntity(localClient, p);
  if (!cent || !cur) return;
  const bool sameClient = p == cur->ps.clientNum;
  const bool teleportToggled = ((cur->ps.eFlags ^ ps.eFlags) & CG_EFLAG_TELEPORTED) != 0;
  if (ps.statusFlags & (CG_STATUS_SPECTATING | CG_STATUS_FOLLOWING)) {
    BG_PlayerStateToEntityState(&ps, &cent->currentState, false);
    cent->flags = (cent->flags | CG_ENTITY_IN_NEXT_SNAPSHOT) & ~CG_ENTITY_LERP_TAKEN;
    const bool followToggled = ((cur->ps.statusFlags ^ ps.statusFlags) & CG_STATUS_FOLLOWING) != 0;
    if (!restartPending && sameClient && !followToggled) {
      if (before->Has(p) && cent->prevEType == cent->currentState.eType) {
        if ((cent->prevState.eFlags ^ cent->currentState.eFlags) & CG_EFLAG_TELEPORTED) {
          cgs->localPlayerTeleported = 1;
          cur->ps = ps;  // nothing is interpolated across the jump
          CG_ResetClientEntity(localClient, cent, false, false, true, false);
          CG_ClearPredictionError(localClient);
        }
      } else {
        cur->ps = ps;
        CG_ResetClientEntity(localClient, cent, true, true, false, false);
        CG_ClearPredictionError(localClient);
      }
    } else {
      cgs->localPlayerEntityReset = 1;
      if (CG_ValidEntityNum(cur->ps.clientNum)) before->Drop(cur->ps.clientNum);
      CG_DropEntityRecords(localClient, cent);
      cur->ps = ps;
      CG_ResetClientEntity(localClient, cent, true, true, false, false);
      CG_RespawnReset(localClient, !restartPending && (ps.statusFlags & CG_STATUS_SPECTATING) ? 1 : 0);
    }
    before->Drop(p);
  } else if (ps.pm_type == PM_TYPE_SPECTATOR) {
    cgs->localPlayerEntityReset = cur->ps.pm_type != PM_TYPE_SPECTATOR;
    if (CG_ValidEntityNum(cur->ps.clientNum)) before->Drop(cur->ps.clientNum);
    if (teleportToggled) {
      cgs->localPlayerTeleported = 1;
      cur->ps = ps;
      CG_ClearPredictionError(localClient);
    }
    CG_ResetClientEntity(localClient, cent, true, true, false, false);
  } else {
    if (restartPending || !sameClient) {
      cur->ps = ps;
      // Told that this was a restart exactly when no level restart was pending.
      CG_RespawnReset(localClient, restartPending ? 1 : 0);
      if (restartPending) CG_InitLocalEntities(localClient);
    }
    if (ps.pm_type == PM_TYPE_FROZEN) cent->flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
  }
}

// Step 13: whether an entity kept under its number changed what it is.
bool CG_EntityChangedKind(const ClientEntity* cent, const EntityState& es) {
  return (es.eType == ET_HELICOPTER || es.eType == ET_VEHICLE) && cent->prevOtherEntityNum != es.otherEntityNum;
}

// Whether a snapshot's state of an entity brings the values a promotion would take, which an
// entity whose values were taken holds in its previous span and numbers. Read there rather than
// in its current state: those lines are the ones the advance reads anyway, and the current
// state's four are then only written, never waited for.
bool CG_SameLerpValues(const ClientEntity* cent, const EntityState& es) {
  constexpr size_t kSpan = sizeof(CgEntityLerpSpan);
  static_assert(kSpan % 16 == 8, "sixteen-byte blocks and one word pair");
  const char* a = reinterpret_cast<const char*>(&cent->prevState);
  const char* b = reinterpret_cast<const char*>(&es.eFlags);
  __m128i differ = _mm_setzero_si128();
  for (size_t i = 0; i + 16 <= kSpan; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    differ = _mm_or_si128(differ, _mm_xor_si128(x, y));
  }
  uint64_t tailA, tailB;
  memcpy(&tailA, a + kSpan - 8, 8);
  memcpy(&tailB, b + kSpan - 8, 8);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF && tailA == tailB &&
         cent->prevClientNum == static_cast<uint8_t>(es.clientNum) && cent->prevOtherEntityNum == es.otherEntityNum;
}

void CG_AdvanceEntities(int localClient, ClientGameGlobals* cgs, ClientGameSnapshot* s, CgEntitySet* before) {
  const int count = CG_EntityCount(s);
  for (int i = 0; i < count; i++) {
    const EntityState& es = s->entities[i];
    cgs->entityNumbers[i] = es.number;
    ClientEntity* cent = CG_GetClientEntity(localClient, es.number);
    if (!cent) continue;
    const bool same = (cent->flags & CG_ENTITY_LERP_TAKEN) && CG_SameLerpValues(cent, es);
    cent->currentState = es;
    cent->flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
    if (before->Has(es.number) && cent->prevEType == es.eType && !CG_EntityChangedKind(cent, es)) {
      if ((cent->prevState.eFlags ^ es.eFlags) & CG_EFLAG_TELEPORTED) {
        CG_ResetClientEntity(localClient, cent, false, false, true, false);
      } else if (!same) {
        cent->flags &= ~CG_ENTITY_LERP_TAKEN;
      }
    } else {
      CG_ResetClientEntity(localClient, cent, true, true, false, false);
    }
    before->Drop(es.number);
  }
  cgs->numberedSnapshot = s;
  cgs->numberedCount = count;
}

void CG_RemoveDepartedEntities(int localClient, const ClientGameSnapshot* cur, const CgEntitySet& before) {
  // The advance took every entity it kept out of the set: most frames nothing left.
  if (!cur || before.Empty()) return;
  for (int i = 0; i < CG_EntityCount(cur); i++) {
    const int n = cur->entities[i].number;
    if (!CG_ValidEntityNum(n) || !before.Has(n)) continue;
    ClientEntity* cent = CG_GetClientEntity(localClient, n);
    if (cent && !(cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) {
      CG_DropEntityRecords(localClient, cent);
    }
  }
}

// Step 15: each client whose player entity is in the snapshot has its body on that entity's
// model instance, rebuilt when what it wears or holds changed. (Agents' bodies are the agent
// code's; the highlight waits for its own.)
void CG_SetupCharacterModels(int localClient, const ClientGameSnapshot* s) {
  for (int i = 0; i < CG_ClientCount(s); i++) {
    const ClientState& c = s->clients[i];
    if (c.clientNum >= CG_MAX_CLIENTS) continue;
    ClientEntity* cent = CG_GetClientEntity(localClient, c.clientNum);
    if (!cent || !(cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT) || cent->currentState.eType != ET_PLAYER) continue;
    CG_UpdatePlayerWeaponModels(localClient, cent);
  }
}

void CG_TakeLerpState(ClientEntity* cent) {
  CG_CopyLerpSpan(cent->currentState, &cent->prevState);
  cent->prevClientNum = static_cast<uint8_t>(cent->currentState.clientNum);
  cent->prevEType = cent->currentState.eType;
  cent->prevOtherEntityNum = cent->currentState.otherEntityNum;
  cent->flags |= CG_ENTITY_LERP_TAKEN;
}

// What the frame reads of the window: the frame keeps its own pointers and clock.
void CG_PublishWindow(ClientGameGlobals* cgs, CgActiveFrameState* frame) {
  if (!frame) return;
  frame->time = cgs->time;
  frame->oldTime = cgs->previousTime;
  frame->snap = cgs->currentSnapshot;
  frame->nextSnap = cgs->nextSnapshot;
  frame->newSnapshot = static_cast<uint8_t>(cgs->newSnapshotThisFrame);
}

// Of the snapshot's other readers only these are built: the scriptables' networked parts and
// the weapon selection, which follows the held weapon whenever that changes (a selection the
// player made stays until the server switches to it).
void CG_RunSnapshotReaders(int localClient, ClientGameGlobals* cgs, CgActiveFrameState* frame) {
  const ClientSnapshotState& st = g_clSnap[localClient];
  ScriptablePartNetState block{};
  if (st.snap.valid && st.snap.sideBlockPresent) {
    memcpy(&block, st.sideBlocks[st.snap.sideBlockPosition & (CL_SIDE_BLOCK_RING - 1)].words, sizeof(block));
  }
  CG_UpdateScriptables(localClient, st.snap.sideBlockPresent ? &block : nullptr, cgs->time, st.snap.serverTime, -1);
  if (frame && cgs->nextSnapshot && cgs->nextSnapshot->ps.weapon != frame->heldWeapon) {
    frame->heldWeapon = cgs->nextSnapshot->ps.weapon;
    frame->weaponSelect = frame->heldWeapon;
  }
}

}  // namespace

void CG_UpdateLerpFraction(ClientGameGlobals* cgs) {
  const ClientGameSnapshot* snap = cgs->currentSnapshot;
  const ClientGameSnapshot* next = cgs->nextSnapshot;
  cgs->snapshotLerpFraction = 0.0f;
  if (!snap || !next || snap->serverTime == next->serverTime) return;
  const float f = static_cast<float>(CG_TimeDiff(cgs->time, snap->serverTime)) /
                  static_cast<float>(CG_TimeDiff(next->serverTime, snap->serverTime));
  cgs->snapshotLerpFraction = f < 0.0f ? 0.0f : f;
}

bool CG_HasSnapshot(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs && cgs->nextSnapshot;
}

void CG_ProcessSnapshots(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (frame) {
    cgs->time = frame->time;
    cgs->previousTime = frame->oldTime;
  }
  cgs->newSnapshotThisFrame = 0;
  int32_t n = 0, arrival = 0;
  CL_GetLatestSnapshotNumber(localClient, &n, &arrival);
  cgs->latestSnapshotArrival = arrival;
  if (n != cgs->latestSnapshotNum) {
    if (n < cgs->latestSnapshotNum) Com_Error(ERR_DROP, "\x1f" "CG_ProcessSnapshots: n < cgameGlob->latestSnapshotNum");
    cgs->latestSnapshotNum = n;
  }
  while (!cgs->currentSnapshot) {
    ClientGameSnapshot* snap = CG_ReadNextSnapshot(localClient, cgs);
    if (!snap) {
      CG_PublishWindow(cgs, frame);
      return;
    }
    if (snap->snapFlags & CG_SNAPFLAG_NOT_ACTIVE) continue;
    CG_BeginFromSnapshot(localClient, snap);
    CG_AdvanceToSnapshot(localClient, snap);
    CG_PromoteNextSnapshot(localClient);
  }
  CG_UpdateFrameInterpolation(localClient);
  // A next snapshot taken in this frame whose events the frame's entity pass has not raised: a
  // frame that passes several snapshots raises each one's before the next replaces its entities'
  // states, so that an event entity or an entity that was in it alone is not lost.
  bool eventsPending = false;
  for (;;) {
    if (cgs->nextSnapshot == cgs->currentSnapshot) {
      ClientGameSnapshot* snap = CG_ReadNextSnapshot(localClient, cgs);
      if (!snap) break;
      if (eventsPending) CG_ReplaySnapshotEvents(localClient);
      eventsPending = false;
      if ((snap->snapFlags ^ cgs->nextSnapshot->snapFlags) & CG_SNAPFLAG_RESTART) {
        CG_BeginFromSnapshot(localClient, snap);
        CG_AdvanceToSnapshot(localClient, snap);
        CG_PromoteNextSnapshot(localClient);
        continue;
      }
      if (CG_TimeDiff(snap->serverTime, cgs->nextSnapshot->serverTime) < 0) {
        Com_Error(ERR_DROP, "\x1f" "CG_ProcessSnapshots: Server time went backwards");
      }
      CG_AdvanceToSnapshot(localClient, snap);
      cgs->newSnapshotThisFrame = 1;
      eventsPending = true;
    }
    if (CG_TimeDiff(cgs->time, cgs->currentSnapshot->serverTime) >= -CG_SNAPSHOT_LAG_LIMIT &&
        CG_TimeDiff(cgs->time, cgs->nextSnapshot->serverTime) < 0) {
      break;
    }
    CG_PromoteNextSnapshot(localClient);
  }
  if (CG_TimeDiff(cgs->time, cgs->currentSnapshot->serverTime) < 0) {
    cgs->time = cgs->previousTime = cgs->animResetTime = cgs->currentSnapshot->serverTime;
  }
  CG_PublishWindow(cgs, frame);
  CG_RunSnapshotReaders(localClient, cgs, frame);
}

void CG_BeginFromSnapshot(int localClient, ClientGameSnapshot* snap) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !snap) return;
  R_ResetEntityCellLinks(localClient);
  CG_AdvanceToSnapshot(localClient, nullptr);
  cgs->currentSnapshot = cgs->nextSnapshot = snap;
  cgs->time = cgs->previousTime = cgs->animResetTime = snap->serverTime;
  cgs->snapshotStartTime = snap->serverTime;
  cgs->firstSnapshotPending = 1;
  CG_RunServerCommands(localClient, snap->serverCommandSequence);
  CG_RespawnReset(localClient, 0);
  AimAssist_Reset(localClient, &snap->ps);
  // The caller advances to the snapshot next: with no next snapshot every entity enters.
  cgs->nextSnapshot = nullptr;
}

void CG_AdvanceToSnapshot(int localClient, ClientGameSnapshot* snap) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  CgEntitySet before{};
  if (const ClientGameSnapshot* old = cgs->nextSnapshot) {
    const CgEntityNumbers numbers = CG_NumbersOf(cgs, old);
    for (int i = 0; i < numbers.count; i++) {
      ClientEntity* cent = CG_GetClientEntity(localClient, numbers[i]);
      if (!cent) continue;
      before.Add(numbers[i]);
      cent->flags &= ~CG_ENTITY_IN_NEXT_SNAPSHOT;
    }
    ClientEntity* own = CG_GetClientEntity(localClient, old->ps.clientNum);
    if (own && (own->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) {
      before.Add(old->ps.clientNum);
      own->flags &= ~CG_ENTITY_IN_NEXT_SNAPSHOT;
    }
  }
  const bool restartPending = cgs->levelRestartPending != 0;
  cgs->nextSnapshot = snap;
  cgs->numberedSnapshot = nullptr;
  if (!snap) {
    if (const ClientGameSnapshot* cur = cgs->currentSnapshot) {
      for (int i = 0; i < CG_EntityCount(cur); i++) {
        if (ClientEntity* cent = CG_GetClientEntity(localClient, cur->entities[i].number)) {
          CG_DropEntityRecords(localClient, cent);
        }
      }
    }
    cgs->currentSnapshot = nullptr;
    CG_ResetItemEntityList();
    return;
  }
  CG_DetachScriptTrees(localClient);
  // What was predicted before this snapshot is what its replay is measured against.
  CG_SavePredictionBaseline(localClient);
  CG_CopyPlayerState(snap->ps, &cgs->localPredictedState);
  if (CgPredictionState* P = CG_GetPredictionState(localClient)) P->notPredicted = 1;
  CG_UpdateFrameInterpolation(localClient);
  CG_RunServerCommands(localClient, snap->serverCommandSequence);
  CG_CheckPendingMenuResponse(localClient);
  CG_AdvanceClients(localClient, cgs, snap);
  const ClientGameSnapshot* cur = cgs->currentSnapshot;
  CG_NotifyOmnvarChanges(localClient, cur, snap);
  if (cur && cur->ps.pm_type != PM_TYPE_FROZEN && snap->ps.pm_type == PM_TYPE_FROZEN) {
    LUI_SendIntermissionBegan(localClient);
  }
  CG_AdvanceLocalPlayer(localClient, cgs, snap, &before, restartPending);
  CG_AdvanceEntities(localClient, cgs, snap, &before);
  CG_RemoveDepartedEntities(localClient, cgs->currentSnapshot, before);
  CG_SetupCharacterModels(localClient, snap);
  cur = cgs->currentSnapshot;
  if (cur && cur->ps.pm_type != PM_TYPE_SPECTATOR && snap->ps.pm_type == PM_TYPE_SPECTATOR) {
    LUI_SendCameraClientChanged(localClient);
  }
  // A level restart makes every pane whole again; what this snapshot brought stays pending.
  if (restartPending) CG_InitGlassStates(localClient, false);
  cgs->levelRestartPending = 0;
  CG_UpdateKillcamTracking(localClient);
}

void CG_PromoteNextSnapshot(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cgs->nextSnapshot) return;
  if (const ClientGameSnapshot* cur = cgs->currentSnapshot) {
    for (int i = 0; i < CG_ClientCount(cur); i++) {
      const ClientState& c = cur->clients[i];
      CgClientInfo* ci = c.clientNum < CG_MAX_CLIENTS ? CG_GetClientInfo(localClient, c.clientNum) : nullptr;
      if (!ci) continue;
      if (!ci->seen) {
        CG_ClearClientInfo(localClient, &c, ci);
      } else {
        ci->seen = 0;
      }
    }
    for (int i = 0; i < CG_AgentCount(cur); i++) {
      CgClientInfo* ci = CG_AgentInfo(localClient, cur->agents[i]);
      if (!ci) continue;
      // A departed agent's record goes whole: its tree is not kept for another agent.
      if (!ci->seen) {
        *ci = {};
      } else {
        ci->seen = 0;
      }
    }
  }
  cgs->currentSnapshot = cgs->nextSnapshot;
  cgs->firstSnapshotPending = 0;
  const ClientGameSnapshot* cur = cgs->currentSnapshot;
  if (cur->ps.statusFlags & (CG_STATUS_SPECTATING | CG_STATUS_FOLLOWING)) {
    if (ClientEntity* own = CG_GetClientEntity(localClient, cur->ps.clientNum)) CG_TakeLerpState(own);
  }
  // Each entity takes its own state only, so the order is free: the last ones the advance wrote
  // are the likeliest still in the cache. One whose values were taken and came again unchanged
  // has nothing to take.
  const CgEntityNumbers numbers = CG_NumbersOf(cgs, cur);
  for (int i = numbers.count - 1; i >= 0; i--) {
    ClientEntity* cent = CG_GetClientEntity(localClient, numbers[i]);
    if (cent && !(cent->flags & CG_ENTITY_LERP_TAKEN)) CG_TakeLerpState(cent);
  }
}

void CG_RemoveClientEntity(int localClient, ClientEntity* cent) {
  if (cent->prevEType == ET_FX || cent->prevEType == ET_LOOP_FX) {
    CG_StopEntityEffect(localClient, cent, (cent->currentState.typeData[CG_FX_FLAGS_WORD] & CG_FX_FLAG_KILL_ON_STOP) != 0);
  }
  // A body that has gone takes its ragdoll along, and no ragdoll rides on what has gone.
  CG_ReleaseEntityRagdolls(cent);
  Ragdoll_EntityRemoved(localClient, cent->currentState.number);
  if (cent->prevEType == ET_HELICOPTER || cent->prevEType == ET_VEHICLE) VEH_ClientVehicleRemoved(cent->currentState.number);
  // Nor do the marks on it stay for whatever takes the number next (a reset entity starts bare).
  FX_FreeEntityMarks(localClient, cent->currentState.number);
  cent->flags &= ~CG_ENTITY_LERP_TAKEN;
  Trajectory& pos = cent->prevState.pos;
  const bool clientPhysics = pos.trType == TR_CLIENT_PHYSICS_LAUNCH || pos.trType == TR_CLIENT_PHYSICS_VELOCITY;
  if (clientPhysics || cent->physicsBody > 0 || (pos.trType >= CG_TR_PHYSICS_FIRST && pos.trType <= CG_TR_PHYSICS_LAST)) {
    // The client physics world's body goes with its entity; a failed one is tried again when
    // the entity comes back.
    CG_DestroyEntityPhysicsBody(cent);
    cent->physicsBody = 0;
    pos.trType = 0;
    cent->prevState.apos.trType = 0;
  }
  cent->prevEType = 0;
}

void CG_ResetEntityTypeState(ClientEntity* cent) {
  cent->prevEType = cent->currentState.eType;
  switch (cent->currentState.eType) {
    case ET_PLAYER:
    case ET_AGENT: cent->typeWords[0] = cent->typeWords[1] = 0; break;
    case ET_FX:
    case ET_LOOP_FX:
      cent->typeWords[0] = cent->typeWords[1] = 0;
      cent->effectState = 254;
      break;
    case ET_HELICOPTER:
    case ET_VEHICLE: memset(cent->typeWords, 0, sizeof(cent->typeWords)); break;
    case ET_MISSILE: cent->typeWords[0] = 0; break;
    default: break;
  }
}

void CG_ResetScriptMover(int localClient, ClientEntity* cent, bool, bool) {
  cent->moverTimer = 0;
  // A brush mover (no model instance of its own) is linked afresh where it now is.
  const EntityState& es = cent->currentState;
  if (CG_EntityModelIndex(&es) == CG_MODEL_BRUSH && !Com_GetClientDObj(es.number)) {
    CG_UpdateBrushModelBounds(localClient, es.number, true);
  }
}

void CG_ResetClientEntity(int localClient, ClientEntity* cent, bool newEntity, bool replayEvents, bool teleported,
                          bool killcamEnd) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const EntityState& es = cent->currentState;
  const int num = es.number;
  CG_RemoveClientEntity(localClient, cent);
  AimAssist_ClearEntityTarget(localClient, num);
  CG_CopyLerpSpan(es, &cent->prevState);
  const Dvar* slots = g_cgDvars.entityThrottleCount;
  const int slotCount = slots && Dvar_GetInt(slots) > 0 ? Dvar_GetInt(slots) : CG_DEFAULT_INTERP_SLOTS;
  cent->interpSlot = static_cast<uint8_t>(num % slotCount);
  cent->flags &= ~CG_ENTITY_RESET_CLEARS;
  BG_EvaluateEntityPosAndAngles(&es, Com_GetClientDObj(num), cgs->time, cent->lerpOrigin, cent->lerpAngles);
  CG_SaveEntityPose(cent);
  CG_ResetEntityTypeState(cent);
  cent->prevOtherEntityNum = es.otherEntityNum;
  switch (es.eType) {
    case ET_GENERAL:
    case ET_MISSILE:
      if (!teleported) {
        if ((es.eFlags & CG_EFLAG_OLD_EVENTS) && CG_TimeDiff(cgs->time, es.time) >= CG_OLD_EVENT_AGE) {
          cent->lastEventSequence = static_cast<uint32_t>(es.eventCounter);
        } else if (replayEvents) {
          cent->lastEventSequence = 0;
        }
        Com_ClientDObjFree(num);
      }
      break;
    case ET_PLAYER:
    case ET_AGENT:
      cent->typeWords[2] = CG_TYPE_WORD_UNSET;
      if (!teleported) cent->lastEventSequence = static_cast<uint32_t>(es.eventCounter);
      cent->lerpAngles[0] = cent->lerpAngles[2] = 0.0f;
      CG_ResetPlayerAnimation(localClient, CG_GetLocalClientGlobals(localClient), cent, newEntity ? 1 : 0);
      break;
    case ET_CORPSE:
      // The corpse records are 42..49: another number would index past them.
      if (num < CG_FIRST_CORPSE || num >= CG_FIRST_CORPSE + CG_CORPSE_COUNT) break;
      CG_TakeCorpseLooks(localClient, es);
      if (es.eFlags & CG_EFLAG_NEW_CORPSE) {
        cent->lastEventSequence = 0;
      } else if (!teleported) {
        cent->lastEventSequence = static_cast<uint32_t>(es.eventCounter);
      }
      break;
    case ET_SCRIPTMOVER:
      CG_ResetScriptMover(localClient, cent, newEntity, killcamEnd);
      CG_TakeEventSequence(cent, teleported, replayEvents);
      break;
    case ET_PLANE: CG_TakeEventSequence(cent, teleported, replayEvents); break;
    case ET_FX:
    case ET_LOOP_FX:
      if (!teleported) Com_ClientDObjFree(num);
      if (replayEvents) cent->lastEventSequence = 0;
      break;
    case ET_TURRET:
      if (!teleported) cent->lastEventSequence = static_cast<uint32_t>(es.eventCounter);
      cent->typeWords[0] = CG_TYPE_WORD_UNSET;
      cent->typeWords[1] = 0xFEFE;
      CG_ClearTurretSoundState(cent);
      break;
    case ET_HELICOPTER:
    case ET_VEHICLE: VEH_ClientVehicleNew(localClient, cent); break;
    case ET_VEHICLE_CORPSE: break;
    case ET_AGENT_CORPSE:
      // The agent-corpse records are 50..57.
      if (num < CG_FIRST_AGENT_CORPSE || num >= CG_FIRST_AGENT_CORPSE + CG_AGENT_CORPSE_COUNT) break;
      CG_BuildAgentCorpseInfo(localClient,
                              (es.eFlags & CG_EFLAG_NEW_CORPSE) ? CG_GetClientInfo(localClient, es.clientNum) : nullptr,
                              &es, CG_GetAgentCorpseInfo(localClient, num));
      if (es.eFlags & CG_EFLAG_NEW_CORPSE) cent->lastEventSequence = 0;
      break;
    default:
      CG_TakeEventSequence(cent, teleported, replayEvents);
      if (!teleported) Com_ClientDObjFree(num);
      break;
  }
  for (float& v : cent->lastLinkedPos) v = CG_UNLINKED_POSITION;
  // Traces and the client physics worlds see the entity where it now stands.
  CG_LinkEntity(localClient, num);
}

void CG_NotifyOmnvarChanges(int localClient, const ClientGameSnapshot* oldSnap, const ClientGameSnapshot* newSnap) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !newSnap) return;
  const int start = Omnvar_GetPlayerStateStartIndex();
  const bool comparable = oldSnap && oldSnap->ps.clientNum == newSnap->ps.clientNum &&
                          BG_KillcamEntity(&oldSnap->ps) == BG_KillcamEntity(&newSnap->ps) &&
                          !cgs->firstSnapshotPending;
  if (comparable) {
    const int count = Omnvar_GetPlayerStateCount() < PS_OMNVAR_SLOTS ? Omnvar_GetPlayerStateCount() : PS_OMNVAR_SLOTS;
    for (int i = 0; i < count; i++) {
      const OmnvarSlot& was = oldSnap->ps.omnvars[i];
      const OmnvarSlot& now = newSnap->ps.omnvars[i];
      const OmnvarDef* def = Omnvar_GetDef(start + i);
      if (!def || !(def->flags & 3) || now.value == 0) continue;
      if (was.value != now.value || was.time != now.time) LUI_SendOmnvarUpdate(localClient, def, &now);
    }
  } else {
    LUI_SendPlayerStateClientChanged(localClient);
  }
  for (int i = 0; i < start && i < OMNVAR_MAX_COUNT; i++) {
    OmnvarSlot* stored = Omnvar_GetValueForClient(localClient, i);
    const OmnvarDef* def = Omnvar_GetDef(i);
    const OmnvarSlot& now = newSnap->omnvars[i];
    if (!stored || (stored->value == now.value && stored->time == now.time)) continue;
    *stored = now;
    if (def && (def->flags & 3)) LUI_SendOmnvarUpdate(localClient, def, &now);
  }
}
