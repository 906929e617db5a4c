/*
 * Keeps the fixed pool of agents that play in a match as entities, from claiming a slot to
 * emptying the pool. Slot i, its client data, the level's record i and entity AGENT_FIRST_ENTITY +
 * i belong together, so a slot number or an entity is enough to reach the rest.
 * SV_AgentSentientInit claims a slot, SV_AgentSpawn can then run repeatedly on its entity, and
 * SV_AgentFree takes that entity out of play without giving the slot back. An agent is either
 * player-like, run by user commands, or animated, run by a movement block; the slot's `animated`
 * flag tells which and has to change together with that block.
 */
#include "ai/agent/agent_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/agent/agent_movement.h"
#include "ai/agent_anim.h"
#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/path/path_record.h"
#include "ai/sv_agent_query.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_player_anim.h"
#include "game/g_records.h"
#include "game/g_stream.h"
#include "game/g_taglink.h"
#include "game/script/gsc_callbacks.h"
#include "net/net_const_strings.h"
#include "playerdata/costume_models.h"
#include "playerdata/match_rules.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "server/sv_init.h"

namespace {

constexpr int AGENT_SETTING_NAME_SIZE = 256;
constexpr uint32_t AGENT_PS_STATUS_OWNER_CLEAR = 0xC000;
// A toggle rather than a level: each spawn and each teleporting origin change flips it, so its old
// value has to outlive the reset of the record.
constexpr int32_t AGENT_PS_TELEPORT = 0x2;
constexpr uint32_t AGENT_ANIM_WORD_KEEP_CLEAR = 0x7FFFFF;  // bits 0 to 22
// The animation class index sits just above these, in bits 13 to 16.
constexpr uint32_t AGENT_ANIM_WORD_CLASS_BITS = 0x1FFF;     // bits 0 to 12 (flag and state)
constexpr uint32_t AGENT_ENT_FLAGS = 32;
constexpr uint8_t AGENT_SVFLAG_NOT_SOLID = 0x1;
constexpr uint8_t AGENT_SVFLAG_IN_WORLD = 0x2;
constexpr uint32_t AGENT_BRAIN_SCRIPT_FLAG = 0x8000000;
constexpr uint32_t AGENT_BRAIN_WARNING = 0x20;
constexpr uint32_t AGENT_BRAIN_WARNING_SECOND = 0x40;
constexpr uint32_t AGENT_BUTTONS_STANCE = 0x100 | 0x200;
constexpr int8_t AGENT_CORPSE_NONE = 15;
constexpr uint32_t AGENT_TEAM_SPECTATOR = 3;
// How far the player state's command time starts behind level time, which leaves the first command
// a span to run over.
constexpr int32_t AGENT_SPAWN_COMMAND_LEAD = 100;
// Centre and half extents, so the box reaches from 0 to 70 in height and 15 to each side of the
// origin.
constexpr Bounds AGENT_DEFAULT_BOX = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

// Two parallel arrays: one slot number indexes both, and the level's agent records as well.
struct AgentPoolGlobals {
  AgentSlot slots[AGENT_MAX_AGENTS];
  AgentClient clients[AGENT_MAX_AGENTS];
};

// A zeroed entityNum would read as entity 0 and make the slot look taken, so each slot is marked
// free before the pool is first used.
AgentPoolGlobals MakeFreePool() {
  AgentPoolGlobals pool{};
  for (AgentSlot& slot : pool.slots) slot.entityNum = AGENT_ENTITY_NONE;
  return pool;
}

AgentPoolGlobals s_agents = MakeFreePool();

// The usable slots of the current map, set at level start from the match rules' limit.
int MaxAgents() { return std::clamp(G_GetLevel()->maxagents, 0, AGENT_MAX_AGENTS); }

// The records belong to the level, so there are none until it has allocated them. The slot is not
// checked here; outside callers come through SV_AgentRecordByIndex, which does.
AgentRecord* GameRecord(int slot) {
  AgentRecord* records = G_GetLevel()->agents;
  return records ? &records[slot] : nullptr;
}

BotBrain* Brain(const GameEntity* ent) { return BotBrain_ForEntity(ent); }

// A slot's brain even when its entity was already cleared (the level start clears entities
// before the agents): the brains are found by entity number.
BotBrain* BrainOfSlot(int slot) {
  GameEntity probe{};
  probe.s.number = static_cast<uint16_t>(slot + AGENT_FIRST_ENTITY);
  probe.agent = GameRecord(slot);
  return probe.agent ? Brain(&probe) : nullptr;
}

// A setting's text, empty when it does not exist.
const char* SettingText(const char* name) {
  const Dvar* dvar = Dvar_FindByName(name);
  if (!dvar) return "";
  // Settings of other types are read through their text form, so a limit works whether it was
  // registered as a number or as a string.
  return dvar->type == DVAR_TYPE_STRING ? Dvar_GetString(dvar) : Dvar_GetCurrentText(dvar);
}

// Clearing the pointer makes a second call harmless, which matters because free, respawn and level
// reset can each reach the same client info.
void FreeClientInfoTree(ClientInfo* ci) {
  if (!ci || !ci->tree) return;
  Com_XAnimTreeFree(ci->tree);
  ci->tree = nullptr;
}

XAnimTree* NewPlayerTree() {
  const XAnimSet* set = BG_GetPlayerAnimModule(1)->tree;
  return set ? Com_XAnimTreeCreate(const_cast<XAnimSet*>(set)) : nullptr;
}

// Creation and spawn both start the slot from here.
void ResetSlot(int slot) {
  // The slot's `ent` and `entityNum` have to be set before this runs, as everything below is found
  // through them.
  AgentSlot* s = &s_agents.slots[slot];
  GameEntity* ent = s->ent;
  const int n = s->entityNum;
  ClientInfo* ci = G_GetClientAnimInfo(n);
  // The tree goes before the memset, which would otherwise wipe the only pointer to it and leak
  // it.
  FreeClientInfoTree(ci);
  if (ci) std::memset(static_cast<void*>(ci), 0, sizeof(*ci));
  G_InitEntity(ent);
  ent->handlerId = 0;
  ent->s.clientNum = static_cast<int8_t>(n);
  AgentRecord* record = GameRecord(slot);
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  // Attached only after G_InitEntity has run on the entity and the record has been zeroed.
  ent->agent = record;
  s_agents.clients[slot] = AgentClient{};
  EntHandle_SetEnt(&ent->owner, nullptr);
  // Zero is a valid entity number, so "no entity" has to be written explicitly.
  ent->s.otherEntityNum = AGENT_ENTITY_NONE;
  record->state.agentNum = static_cast<uint16_t>(n);
  AgentState_Team(&record->state) = AGENT_TEAM_SPECTATOR;
  AgentState_NameIndex(&record->state) = 0;
  record->ps.clientNum = static_cast<int8_t>(n);
  record->ps.corpseIndex = AGENT_CORPSE_NONE;
  record->ps.moveSpeedScale = 1.0f;
}

// Takes the height of "tag_eye" in the model's base pose, so the current animation does not affect
// it. The cast drops the fraction: a tag at 61.8 gives 61. Without a model object or that tag the
// default height stays.
void SetEyeHeightFromModel(GameEntity* ent) {
  PlayerState* ps = &ent->agent->ps;
  int height = AGENT_DEFAULT_VIEW_HEIGHT;
  if (const DObj* dobj = Com_GetServerDObjForEntity(ent)) {
    uint8_t bone = 0xFF;
    if (DObj_GetBoneIndex(dobj, SL_GetString("tag_eye", 0), &bone)) {
      float quat[4];
      float trans[3];
      DObj_GetBaseBoneMatrix(dobj, bone, quat, trans);
      height = static_cast<int>(trans[2]);
    }
  }
  ps->viewHeightTarget = height;
  ps->viewHeightCurrent = static_cast<float>(height);
}

void ReleaseMovement(int slot) {
  // The release needs the slot's entity, so callers do this before the entity is wiped or reused.
  // The flag is dropped with the block so the two stay in step.
  SV_AgentReleaseMovement(SV_AgentMoveBlockByIndex(slot), s_agents.slots[slot].ent);
  s_agents.slots[slot].animated = 0;
}

// A level start drops the blocks without releasing: their entities (whose release cleared the
// handles) and script threads are gone.
void ForgetMovement(int slot) {
  if (AgentMoveBlock* rec = SV_AgentMoveBlockByIndex(slot)) {
    rec->inactive = 0;
    rec->stateThread = 0;
  }
  s_agents.slots[slot].animated = 0;
}

// Spawn steps 2 and 3: what survives the reset of a respawn.
struct KeptAcrossSpawn {
  Sentient* sentient;
  int32_t lastCmdTime;
  int32_t teleport;
  uint16_t modelIndex;
  uint16_t attachModelNames[20];
  uint32_t attachTagNames[16];
  int32_t nameIndex;
};

// Has to run before the entity is zeroed and before ResetSlot, which wipes the record and the
// client data read here. An entity without a record keeps zero for the teleport bit and the name.
KeptAcrossSpawn KeepForSpawn(const GameEntity* ent, int slot) {
  KeptAcrossSpawn k{};
  const AgentRecord* record = ent->agent;
  k.sentient = ent->sentient;
  k.lastCmdTime = s_agents.clients[slot].lastCmdTime;
  if (record) {
    k.teleport = record->ps.eFlags & AGENT_PS_TELEPORT;
    k.nameIndex = record->state.asMember58;
  }
  k.modelIndex = ent->modelIndex;
  std::memcpy(k.attachModelNames, ent->attachModelNames, sizeof(k.attachModelNames));
  std::memcpy(k.attachTagNames, ent->attachTagNames, sizeof(k.attachTagNames));
  return k;
}

// Step 6: the agent takes on its owner's look: animation, appearance, latest command and state.
bool CopyOwnerLook(GameEntity* ent, int slot, const GameEntity* owner) {
  // Only an owner that is a connected client's entity has a look to copy. False is returned before
  // anything is changed, so the caller can fall back on the kept look.
  if (!owner || !owner->client || owner->s.number >= g_svs.clientCount) return false;
  const int n = ent->s.number;
  ClientInfo* ci = G_GetClientAnimInfo(n);
  const ClientInfo* ownerCi = G_GetClientAnimInfo(owner->s.number);
  if (ci && ownerCi) {
    XAnimTree* tree = NewPlayerTree();
    *ci = *ownerCi;
    // The struct copy brought over the owner's tree and model object pointers. The agent needs a
    // tree of its own, since freeing its client info would otherwise free the tree the owner still
    // uses.
    ci->tree = tree;
    ci->dobj = nullptr;
  }
  s_agents.slots[slot].cmd = g_svs.clients[owner->s.number].lastUsercmd;
  ent->modelIndex = owner->modelIndex;
  // The copy is wholesale and takes the owner's client number and entity references along.
  // SpawnAgentClient has to run later to put the agent's own values back.
  PlayerState* ps = &ent->agent->ps;
  *ps = owner->client->ps;
  ps->statusFlags = (ps->statusFlags & ~AGENT_PS_STATUS_OWNER_CLEAR) | AGENT_PS_STATUS_AGENT;
  // The owner's recent events are dropped with their counters, so they are not played a second
  // time from the agent.
  std::memset(ps->events, 0, sizeof(ps->events));
  ps->eventSequence = 0;
  ps->secondEventSequence = 0;
  std::memcpy(ent->attachModelNames, owner->attachModelNames, sizeof(ent->attachModelNames));
  std::memcpy(ent->attachTagNames, owner->attachTagNames, sizeof(ent->attachTagNames));
  for (int i = 0; i < 16; i++) {
    // The memcpy duplicated the tag name handles without counting them, so each tag in use gets a
    // reference for the agent.
    if (ent->attachModelNames[i] && ent->attachTagNames[i]) SL_AddRefToString(ent->attachTagNames[i]);
  }
  return true;
}

// Step 7 with a class name: an animation tree of the class's animations.
void UseAnimClass(GameEntity* ent, const char* animClass) {
  int index = -1;
  // The tests run in this order so that the class lookup sees only an index within range. A name
  // that fails any of them ends the level with an error instead of spawning an agent without
  // animations.
  if (!NetConstStrings_GetAnimClassIndex(animClass, &index) || index < 0 || index >= ANIM_CLASS_COUNT ||
      !BG_GetAnimClassByIndex(index)) {
    Com_Error(ERR_DROP, "Trying to spawn agent with unknown animation class %s\n", animClass);
  }
  // Flag, state and class are replaced together and the higher bits stay. Class 3 adds 3 << 13 =
  // 0x6000; SV_AgentRestoreAnimInfo gets the 3 back with the same shift and a mask of 0xF.
  ent->s.animWord = (ent->s.animWord & ~(AGENT_ANIM_WORD_CLASS_BITS | (0xFu << 13))) | ANIM_WORD_CLASS_ENTITY |
                    (static_cast<uint32_t>(index) << 13);
  ClientInfo* ci = G_GetClientAnimInfo(ent->s.number);
  if (!ci) return;
  FreeClientInfoTree(ci);
  // The set is looked up from the entity state, so the word above has to be written first.
  const XAnimSet* anims = BG_GetAnimSetForEntity(&ent->s);
  ci->tree = anims ? Com_XAnimTreeCreate(const_cast<XAnimSet*>(anims)) : nullptr;
  ci->animClassCharacter = 1;
  ci->clearTree = 0;
}

void UsePlayerAnims(GameEntity* ent) {
  // This also removes the class flag, by which SV_AgentSpawn and SV_AgentRestoreAnimInfo recognise
  // an agent with player animations.
  ent->s.animWord &= ~AGENT_ANIM_WORD_KEEP_CLEAR;
  ClientInfo* ci = G_GetClientAnimInfo(ent->s.number);
  if (!ci) return;
  FreeClientInfoTree(ci);
  ci->tree = NewPlayerTree();
  ci->animClassCharacter = 0;
}

// Step 10: the agent client as a fresh spawn leaves it.
void SpawnAgentClient(GameEntity* ent, int slot, const KeptAcrossSpawn& kept) {
  // Runs after the look has been chosen, because a copied owner state would overwrite what is set
  // here. Identity, team and entity numbers are therefore written again although ResetSlot already
  // set them.
  AgentRecord* record = ent->agent;
  AgentClient* client = &s_agents.clients[slot];
  PlayerState* ps = &record->ps;
  const int n = ent->s.number;
  AgentState_NameIndex(&record->state) = kept.nameIndex;
  std::snprintf(client->name, sizeof(client->name), "agent%i", slot);
  record->flags |= AGENT_FLAG_IN_PLAY;
  client->lastCmdTime = kept.lastCmdTime;
  // The bit from before the respawn replaces whatever the reset or the owner's copy left, and is
  // flipped further down. An agent that had 0x2 ends with 0 and the next spawn gives 0x2 again, so
  // each spawn shows as a change.
  ps->eFlags = (ps->eFlags & ~AGENT_PS_TELEPORT) | kept.teleport;
  AgentState_Team(&record->state) = AGENT_TEAM_SPECTATOR;
  record->state.agentNum = static_cast<uint16_t>(n);
  ps->clientNum = static_cast<int8_t>(n);
  ps->corpseIndex = AGENT_CORPSE_NONE;
  ps->moveSpeedScale = 1.0f;
  s_agents.slots[slot].spawnCount++;
  ps->eFlags ^= AGENT_PS_TELEPORT;
  // The entities the state names (used, ground, mover, melee target, throwback, the killcam
  // pair): none, where 0 would name the first player.
  ps->usedEntityNum = ps->groundEntityNum = ps->moverEntityNum = ps->meleeChargeEnt = ps->throwbackEntity =
      ps->psMember024 = ps->psMember025 = static_cast<int16_t>(AGENT_ENTITY_NONE);
  ps->viewKickScale = 1.0f;
  ps->weaponSpeedScale = 1.0f;
  ps->breathSwayScale = 1.0f;
  ps->psMember120 = ps->psMember121 = ps->psMember122 = 0.0f;
  ps->psMember118 = 0;
  // The slot's command is empty at this point, or the owner's latest if the look was copied; the
  // stance buttons are taken out so the agent does not start in the owner's stance.
  client->cmd = s_agents.slots[slot].cmd;
  client->cmd.buttons &= ~AGENT_BUTTONS_STANCE;
  client->usable[0] = client->usable[1] = AGENT_ENTITY_NONE;
}

void MakeAnimatedSteps(GameEntity* ent, int slot) {
  // The flag still tells the previous kind here. Only an agent that was player-like has a brain
  // path to drop; an animated one follows the path in its movement block.
  if (!s_agents.slots[slot].animated) {
    if (BotBrain* brain = Brain(ent)) Path_Clear(&brain->path);
  }
  // The agent movement state is the animated kind's; its own set-up is the movement code's.
  s_agents.slots[slot].animated = 1;
  SetEyeHeightFromModel(ent);
  ent->clipmask = AGENT_CLIP_MASK_ANIMATED;
  ent->contents = AGENT_CONTENTS_ANIMATED;
}

// The range test comes first, so any number, AGENT_ENTITY_NONE included, can be asked about
// without reading outside the entity array.
bool EntityInUse(int n) { return n >= 0 && n < MAX_GENTITIES && G_GetEntities()[n].inUse; }

}  // namespace

// Rebuilds the client info from the entity's animation word alone. A word without the class flag
// gets the player tree. When the word names a class that is not loaded, the result is false and
// the info is left zeroed with no tree.
bool SV_AgentRestoreAnimInfo(GameEntity* ent) {
  ClientInfo* ci = G_GetClientAnimInfo(ent->s.number);
  if (!ci) return false;
  FreeClientInfoTree(ci);
  std::memset(static_cast<void*>(ci), 0, sizeof(*ci));
  if (!(ent->s.animWord & ANIM_WORD_CLASS_ENTITY)) {
    ci->tree = NewPlayerTree();
    return true;
  }
  const int index = static_cast<int>((ent->s.animWord >> 13) & 0xFu);
  if (!BG_GetAnimClassByIndex(index)) return false;
  const XAnimSet* anims = BG_GetAnimSetForEntity(&ent->s);
  ci->tree = anims ? Com_XAnimTreeCreate(const_cast<XAnimSet*>(anims)) : nullptr;
  ci->animClassCharacter = 1;
  return true;
}

// ---- pool and lifecycle ----

void SV_AgentInit() { SV_AgentMoveInit(); }

// The setting's name is built from the game type: type "dm" reads "scr_dm_maxagents". If that is
// missing or empty the default setting decides, and if both are, there are no agents.
int SV_AgentGetMaxAgents() {
  char name[AGENT_SETTING_NAME_SIZE];
  if (SV_IsVirtualLobbyServer()) {
    I_strncpy(name, "scr_vlobby_maxagents", sizeof(name));
  } else {
    std::snprintf(name, sizeof(name), "scr_%s_maxagents", Dvar_GetStringByHash(SV_DVAR_GAME_TYPE));
  }
  const char* value = SettingText(name);
  if (!value[0]) value = SettingText("scr_default_maxagents");
  if (!value[0]) return 0;
  // Text that does not start with a number counts as 0; larger limits are cut to the size of the
  // pool below.
  const uint8_t limit = static_cast<uint8_t>(std::strtoul(value, nullptr, 10));
  return std::min<int>(limit, AGENT_MAX_AGENTS);
}

// Writes the limit into the match rules if there are any and returns it in either case. MaxAgents
// reads the level's own copy, so this call alone does not change the slots usable now.
int SV_AgentSetMaxAgents() {
  const int limit = SV_AgentGetMaxAgents();
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->agents = static_cast<uint8_t>(limit);
  return limit;
}

// Claims the lowest free slot and returns its entity, or null when the map's slots are all taken.
// The agent is not in play yet: it gets its position, box and in-play flag from SV_AgentSpawn.
GameEntity* SV_AgentSentientInit() {
  const int maxAgents = MaxAgents();
  int slot = 0;
  while (slot < maxAgents && s_agents.slots[slot].entityNum != AGENT_ENTITY_NONE) slot++;
  if (slot >= maxAgents) return nullptr;
  AgentSlot* s = &s_agents.slots[slot];
  // This number marks the slot as taken. It depends on the slot alone, so slot 3 is
  // AGENT_FIRST_ENTITY + 3 whenever it is claimed.
  s->entityNum = static_cast<uint16_t>(slot + AGENT_FIRST_ENTITY);
  s->cmd = UserCmd{};
  GameEntity* ent = &G_GetEntities()[s->entityNum];
  // Brain and client info are both found by this number, so it is set before anything looks them
  // up.
  ent->s.number = s->entityNum;
  s->ent = ent;
  ResetSlot(slot);
  BotBrain* brain = Brain(ent);
  if (brain) BotBrain_ResetForSpawn(brain);
  Sentient* sentient = Sentient_Alloc(SENTIENT_KIND_PLAYER);
  if (!sentient) Com_Error(ERR_DROP, "\x1fSV_AgentSentientInit(): Couldn't allocate sentient\n");
  Sentient_Setup(sentient, ent, AGENT_TEAM_SPECTATOR);
  SV_AgentMakePlayerLike(ent);
  // The script callback comes last, when the record, the sentient and the brain it may use are in
  // place.
  GScr_CallbackAgentSpawned(ent);
  return ent;
}

void SV_AgentSpawn(GameEntity* ent, const float* origin, const float* angles, const char* animClass,
                   const AgentBox* box, int ownerNum, bool copyOwnerLook, bool scriptButtons) {
  // An entity that never went through SV_AgentSentientInit has no agent record and is ignored.
  const int slot = SV_AgentSlotForEntity(ent);
  if (slot < 0) return;
  AgentSlot* s = &s_agents.slots[slot];
  // Parent and world links are undone while the entity still holds them; the memset below would
  // erase its side and leave the other side pointing at it.
  G_EntityUnlinkFromParent(ent);
  if (ent->linked) SV_UnlinkEntity(ent);
  const KeptAcrossSpawn kept = KeepForSpawn(ent, slot);
  EntHandle_SetEnt(&ent->owner, nullptr);
  std::memset(static_cast<void*>(ent), 0, sizeof(*ent));
  s->entityNum = static_cast<uint16_t>(slot + AGENT_FIRST_ENTITY);
  s->cmd = UserCmd{};
  s->ent = ent;
  ent->s.number = s->entityNum;
  ResetSlot(slot);
  // The sentient was set up once when the slot was claimed and is carried from spawn to spawn, not
  // allocated again.
  ent->sentient = kept.sentient;
  GameEntity* owner = nullptr;
  // AGENT_ENTITY_NONE, or a number whose entity is not in use, leaves the agent without an owner;
  // a requested copy of the look then fails and the kept look is used.
  if (ownerNum != AGENT_ENTITY_NONE && EntityInUse(ownerNum)) {
    owner = &G_GetEntities()[ownerNum];
    EntHandle_SetEnt(&ent->owner, owner);
    ent->s.otherEntityNum = static_cast<int16_t>(ownerNum);
  }
  ent->s.refEntityNum = static_cast<int16_t>(AGENT_ENTITY_NONE);
  ent->clipmask = AGENT_CLIP_MASK_PLAYER_LIKE;
  ent->contents = AGENT_CONTENTS_PLAYER_LIKE;
  ent->s.esMember6 = 7;
  if (!(copyOwnerLook && CopyOwnerLook(ent, slot, owner))) {
    ent->modelIndex = kept.modelIndex;
    std::memcpy(ent->attachModelNames, kept.attachModelNames, sizeof(ent->attachModelNames));
    // The kept handles return with the references they already had, since the entity was zeroed
    // without releasing them. That is why no reference is added here, unlike in CopyOwnerLook.
    std::memcpy(ent->attachTagNames, kept.attachTagNames, sizeof(ent->attachTagNames));
    if (animClass) {
      UseAnimClass(ent, animClass);
    } else {
      UsePlayerAnims(ent);
    }
    if (ClientInfo* ci = G_GetClientAnimInfo(ent->s.number)) ci->animClass = AnimClassClientInfo{};
  }
  G_RefreshEntityModel(ent, false);
  SV_LinkEntity(ent);
  ent->classname = SL_GetString("agent", 0);
  ent->codeClassname = SL_GetString("agent", 0);
  ent->handlerId = 0;
  ent->flags = AGENT_ENT_FLAGS;
  if (scriptButtons) ent->agent->flags |= AGENT_FLAG_SCRIPT_BUTTONS;
  if (box) {
    std::memcpy(ent->box.centre, box->centre, sizeof(ent->box.centre));
    std::memcpy(ent->box.half, box->halfExtents, sizeof(ent->box.half));
  } else {
    ent->box = AGENT_DEFAULT_BOX;
  }
  // Must follow the choice of look, whose copied player state it corrects.
  SpawnAgentClient(ent, slot, kept);
  G_SetEntityOrigin(ent, origin);
  // The origin is held twice, in the entity and in the player state, and both have to agree before
  // the first frame runs.
  std::memcpy(ent->agent->ps.origin, origin, sizeof(ent->agent->ps.origin));
  SV_AgentSetViewAngles(ent, angles);
  const int32_t now = G_GetLevel()->time;
  AgentClient* client = &s_agents.clients[slot];
  client->cmd.serverTime = now;
  ent->eventTime = now;
  // With level time 5000 the command is stamped 5000 and the player state 4900, so the first think
  // has 100 to simulate.
  ent->agent->ps.commandTime = now - AGENT_SPAWN_COMMAND_LEAD;
  SV_AgentEndFrame(ent);
  SV_AgentRestoreDestructible(ent);
  // The animation word, not the slot's flag, decides the kind, because a respawn may change it.
  // Either kind then runs its first step at once instead of waiting for the next frame.
  if (!(ent->s.animWord & ANIM_WORD_CLASS_ENTITY)) {
    SV_AgentMakePlayerLike(ent);
    SV_AgentClientThink(ent, &client->cmd);
  } else {
    SV_AgentMakeAnimated(ent);
    SV_AgentMoveFrame(ent);
  }
}

void SV_AgentMakePlayerLike(GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  if (slot < 0) return;
  // An agent that was animated has to give up its movement block before the brain takes over.
  ReleaseMovement(slot);
  if (BotBrain* brain = Brain(ent)) {
    BotBrain_Init(brain, ent);
    BotBrain_Reinit(brain);
    // The brain points straight at the slot's command, so it sees each later change there. The
    // pool is static storage, which keeps the pointer valid.
    brain->prevCmd = &s_agents.slots[slot].cmd;
  }
  s_agents.slots[slot].animated = 0;
  const int height = static_cast<int>(BG_GetStandingViewHeight());
  ent->agent->ps.viewHeightTarget = height;
  ent->agent->ps.viewHeightCurrent = static_cast<float>(height);
  ent->clipmask = AGENT_CLIP_MASK_PLAYER_LIKE;
  ent->contents = AGENT_CONTENTS_PLAYER_LIKE;
}

// The flag, eye height and collision masks are set before the movement block is initialised, so
// its set-up already finds the entity in its animated form.
void SV_AgentMakeAnimated(GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  if (slot < 0) return;
  MakeAnimatedSteps(ent, slot);
  SV_AgentInitMovement(SV_AgentMoveBlockByIndex(slot), ent);
}

void SV_AgentKilled(int slot) {
  // Numbers outside the pool and unclaimed slots are ignored, so the caller need not check them.
  if (slot < 0 || slot >= AGENT_MAX_AGENTS || s_agents.slots[slot].entityNum == AGENT_ENTITY_NONE) return;
  GameEntity* ent = s_agents.slots[slot].ent;
  if (!ent || !ent->agent) return;
  // These flags tell of the death only while the event goes out and the entity is being freed, as
  // SV_AgentFree sets them to 0.
  ent->agent->flags = (ent->agent->flags & ~AGENT_FLAG_IN_PLAY) | AGENT_FLAG_DIED;
  // Sent before the free, while the sentient's entity is still whole for those who receive the
  // event.
  if (BG_BotsEnabled() && ent->sentient) AI_BroadcastEventFromSentient(ent->sentient, AI_EVENT_DEATH);
  SV_AgentFree(ent);
  if (!s_agents.slots[slot].animated) {
    if (BotBrain* brain = Brain(ent)) BotBrain_Reinit(brain);
  }
}

// Takes the agent out of play but leaves the slot claimed, with its number and entity pointer, so
// SV_AgentSpawn can use the same entity again. SV_AgentsResetAll is what makes slots free.
void SV_AgentFree(GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  if (slot < 0) return;
  G_DetachChildren(ent);
  G_FreeEntityModelInstance(ent);
  if (s_agents.slots[slot].animated) {
    // This clears the `animated` flag, so whatever depends on the old kind has to be done inside
    // this block.
    ReleaseMovement(slot);
    if (ent->sentient) Sentient_SetEnemy(ent->sentient, nullptr, true);
    Scr_FreeEntityNum(ent->s.number, CLASS_NUM_ENTITY);
  }
  FreeClientInfoTree(G_GetClientAnimInfo(ent->s.number));
  EntHandle_FreeEnt(ent);
  Scr_SetString(&ent->classname, 0);
  Scr_SetString(&ent->codeClassname, 0);
  CustomizationCostume* costume = G_GetAgentCostume(slot);
  if (costume->set) {
    CostumeModels models{};
    Customization_ResolveCostumeModels(&models, costume);
    Customization_ClearCostume(costume);
  }
  AgentClient* client = &s_agents.clients[slot];
  ent->agent->state.asMember42 = 0;
  ent->agent->flags = 0;
  EntHandle_SetEnt(&client->handle, nullptr);
  client->values[0] = client->values[1] = 0;
  ent->svFlags = static_cast<uint8_t>((ent->svFlags & ~AGENT_SVFLAG_IN_WORLD) | AGENT_SVFLAG_NOT_SOLID);
  ent->linkByte = 0;
  ent->contents = 0;
  ent->s.eType = ET_INVISIBLE;
  // Linked again so that the world takes in the emptied contents: the entity remains, but
  // invisible and not solid.
  SV_LinkEntity(ent);
}

// Goes over the slots usable on the current map and marks them free. The number is what counts;
// the slot's entity pointer stays behind and is replaced at the next claim.
void SV_AgentsResetAll() {
  const int maxAgents = MaxAgents();
  for (int i = 0; i < maxAgents; i++) {
    AgentSlot* s = &s_agents.slots[i];
    s->entityNum = AGENT_ENTITY_NONE;
    if (AgentRecord* record = GameRecord(i)) record->flags = 0;
    FreeClientInfoTree(G_GetClientAnimInfo(i + AGENT_FIRST_ENTITY));
    BotBrain* brain = BrainOfSlot(i);
    // An animated agent's block is dropped, while a player-like agent's path is cleared through
    // its brain. The flag is read before ForgetMovement resets it.
    if (s->animated) {
      ForgetMovement(i);
    } else if (brain) {
      Path_Clear(&brain->path);
    }
    if (brain) brain->settings = BotBrainSettings{};
  }
}

void SV_AgentsShutdownAll() {
  // Covers the whole pool rather than the map's limit and skips unclaimed slots. Unlike at a level
  // start, the movement blocks are properly released here.
  for (int i = 0; i < AGENT_MAX_AGENTS; i++) {
    AgentSlot* s = &s_agents.slots[i];
    if (s->entityNum == AGENT_ENTITY_NONE) continue;
    if (s->animated) {
      ReleaseMovement(i);
    } else if (BotBrain* brain = BrainOfSlot(i)) {
      Path_Clear(&brain->path);
    }
  }
}

void SV_AgentClearRecords() {
  for (int i = 0; i < AGENT_MAX_AGENTS; i++) ForgetMovement(i);
}

// ---- predicates and accessors ----

// The slot follows from the number: an entity with agent data in the agents' range is one.
int SV_AgentSlotForEntity(const GameEntity* ent) {
  // Gives -1 for null, for an entity without agent data and for a number outside the agents'
  // range. It does not tell whether the slot is claimed or the agent alive.
  if (!ent || !ent->agent) return -1;
  const int slot = ent->s.number - AGENT_FIRST_ENTITY;
  return slot >= 0 && slot < AGENT_MAX_AGENTS ? slot : -1;
}

// "Active" here means player-like: an animated agent gives false. Neither health nor the in-play
// flag is looked at.
bool SV_IsActiveAgentNum(int n) {
  if (!SV_IsAgentNum(n)) return false;
  const int slot = SV_AgentSlotForEntity(&G_GetEntities()[n]);
  return slot >= 0 && !s_agents.slots[slot].animated;
}

bool SV_IsAnimatedAgent(const GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  return slot >= 0 && s_agents.slots[slot].animated;
}

// Works from the number alone, so it still answers when the entity has lost its agent pointer,
// where SV_IsAnimatedAgent would say false.
bool SV_AgentIsAnimatedNum(int n) {
  const int slot = n - AGENT_FIRST_ENTITY;
  return slot >= 0 && slot < AGENT_MAX_AGENTS && s_agents.slots[slot].animated;
}

AgentRecord* SV_AgentRecordByIndex(int i) {
  return i >= 0 && i < AGENT_MAX_AGENTS ? GameRecord(i) : nullptr;
}

// Goes by the entity number and does not need `ent->agent`, so it can find the record of an entity
// that is not attached to it.
AgentRecord* SV_AgentRecordForEntity(const GameEntity* ent) {
  return ent ? SV_AgentRecordByIndex(ent->s.number - AGENT_FIRST_ENTITY) : nullptr;
}

bool SV_AgentHasScriptButtons(const GameEntity* ent) {
  return ent && ent->agent && (ent->agent->flags & AGENT_FLAG_SCRIPT_BUTTONS);
}

bool SV_AnimatedAgentAllowsPass(const PathNode*, const PathNode*, const GameEntity*) { return true; }

AgentSlot* SV_AgentSlotByIndex(int i) { return i >= 0 && i < AGENT_MAX_AGENTS ? &s_agents.slots[i] : nullptr; }

AgentClient* SV_AgentClientByIndex(int i) {
  return i >= 0 && i < AGENT_MAX_AGENTS ? &s_agents.clients[i] : nullptr;
}

AgentClient* SV_AgentClientForEntity(const GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  return slot >= 0 ? &s_agents.clients[slot] : nullptr;
}

bool Agent_IsActive(const GameEntity* ent) { return ent && SV_IsActiveAgentNum(ent->s.number); }

int Agent_GetNameIndex(const AgentState* agent) { return agent ? agent->asMember58 : 0; }

// Null for anything that is not an agent. The text lives in the pool and is written again at each
// spawn, as "agent2" for slot 2.
const char* SV_AgentGetName(const GameEntity* ent) {
  const AgentClient* client = SV_AgentClientForEntity(ent);
  return client ? client->name : nullptr;
}

// ---- setters used by the game logic ----

void SV_AgentSetOrigin(GameEntity* ent, const float* origin, bool teleport) {
  if (!ent || !ent->agent) return;
  PlayerState* ps = &ent->agent->ps;
  ps->origin[0] = origin[0];
  ps->origin[1] = origin[1];
  // The agent is placed one unit higher than asked: z 64 becomes 65, in the player state and in
  // the entity alike.
  ps->origin[2] = origin[2] + 1.0f;
  if (teleport) ps->eFlags ^= AGENT_PS_TELEPORT;
  // Follows the new origin and the flipped bit, so the entity state carries both.
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  G_SetEntityOrigin(ent, ps->origin);
}

// An agent remembers at most two entities. With places {none, 120}, 130 is stored as {130, 120}; a
// further 140 is refused with 0 as long as both are in use. A number already held gives 1 and is
// not stored twice.
int SV_AgentRememberEntity(GameEntity* ent, int n) {
  AgentClient* client = SV_AgentClientForEntity(ent);
  if (!client) return 0;
  if (client->usable[0] == n || client->usable[1] == n) return 1;
  for (uint16_t& place : client->usable) {
    // A place whose entity has gone out of use counts as empty, so nobody has to call
    // SV_AgentForgetEntity for entities that vanish.
    if (place == AGENT_ENTITY_NONE || !EntityInUse(place)) {
      place = static_cast<uint16_t>(n);
      return 1;
    }
  }
  return 0;
}

void SV_AgentForgetEntity(GameEntity* ent, int n) {
  AgentClient* client = SV_AgentClientForEntity(ent);
  if (!client) return;
  for (uint16_t& place : client->usable) {
    if (place == n) place = AGENT_ENTITY_NONE;
  }
}

bool SV_AgentRemembersEntity(const GameEntity* ent, int n) {
  const AgentClient* client = SV_AgentClientForEntity(ent);
  // Compares numbers only: an entity no longer in use is still remembered until its place is given
  // to another.
  return client && (client->usable[0] == n || client->usable[1] == n);
}

void SV_AgentSetBrainFlag(GameEntity* ent, bool on) {
  BotBrain* brain = SV_AgentSlotForEntity(ent) >= 0 ? Brain(ent) : nullptr;
  if (!brain) return;
  if (on) {
    brain->stateFlags |= AGENT_BRAIN_SCRIPT_FLAG;
  } else {
    brain->stateFlags &= ~AGENT_BRAIN_SCRIPT_FLAG;
  }
}

void SV_AgentSetWarning(GameEntity* ent, bool on, bool second) {
  BotBrain* brain = SV_AgentSlotForEntity(ent) >= 0 ? Brain(ent) : nullptr;
  // This call only raises warnings; with `on` false both bits stay as they are.
  if (!brain || !on) return;
  brain->stateFlags |= second ? AGENT_BRAIN_WARNING_SECOND : AGENT_BRAIN_WARNING;
}

void SV_AgentNoteShot(GameEntity* ent, const float* muzzle, const float* values) {
  BotBrain* brain = SV_AgentSlotForEntity(ent) >= 0 ? Brain(ent) : nullptr;
  // A dead agent keeps the values of the last shot noted while it lived.
  if (!brain || ent->health <= 0) return;
  // The sizes come from the brain's arrays, so both pointers must offer at least that many floats.
  std::memcpy(brain->shotMuzzle, muzzle, sizeof(brain->shotMuzzle));
  std::memcpy(brain->shotValues, values, sizeof(brain->shotValues));
}

// Animation classes carry no destructible definitions yet, so no agent holds a destructible.
void SV_AgentRestoreDestructible(GameEntity*) {}
