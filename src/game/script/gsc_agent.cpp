// Agent fields and methods. A method first checks that its self is an agent entity, then every
// argument, and only then changes anything: a refused call leaves the agent as it was. The rows
// marked animated act on the agent movement's state and refuse a player-like agent.
#include "game/script/gsc_agent.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_notice.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "game/g_corpse.h"
#include "game/g_model.h"
#include "game/g_taglink.h"
#include "playerdata/costume_models.h"
#include "playerdata/match_rules.h"
#include "server/sv_configstring.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "collision/sv_world.h"
#include "core/config/game_messages.h"
#include "core/math/math_normal.h"
#include "core/text/com_helpers.h"
#include "core/math/math_vector.h"
#include "game/g_configstring.h"
#include "game/g_costume.h"
#include "game/g_player_anim.h"
#include "game/g_damage.h"
#include "game/g_death.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_hit.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

// Must equal the number of rows in kAgentFields: a row left empty would have a null name, which
// registration reads through.
constexpr int AGENT_FIELD_COUNT = 20;
// The box used when a spawn call leaves its size out: radius 15 and a full height of 72.
constexpr float AGENT_DEFAULT_RADIUS = 15.0f;
constexpr float AGENT_DEFAULT_HALF_HEIGHT = 36.0f;
// An answer about sight may come from the brain's cache if it is no older than this.
constexpr int32_t CAN_SEE_MAX_AGE_MS = 250;
constexpr uint32_t CLIP_MASK_CLIMB = 0x2824011;
// 65 is 64 plus 1, so a head hit carries the plain hit bit too. The fatal bit is added on top of
// either.
constexpr uint32_t EV_FLAG_HEAD_HIT = 65, EV_FLAG_HIT = 64, EV_FLAG_FATAL = 2;

// The method's self: an agent entity, else the script error (null when it returns).
GameEntity* AgentSelf(uint32_t entref) {
  const ScriptEntityRef ref = ScriptEntityRef::FromWord(entref);
  // Class 0 is the entity class. The number is checked before it indexes the entity array, and the
  // entity must also own an agent record and a client.
  if (ref.classNum == 0 && ref.entnum < MAX_GENTITIES) {
    GameEntity* ent = &G_GetEntities()[ref.entnum];
    if (ent->agent && SV_AgentClientForEntity(ent)) return ent;
  }
  Scr_Error();
  return nullptr;
}

// The same, for a method that also needs the agent to be animated.
GameEntity* AnimatedSelf(uint32_t entref) {
  GameEntity* ent = AgentSelf(entref);
  // A player-like agent has no movement block, so the methods that work on one stop here.
  if (ent && !SV_IsAnimatedAgent(ent)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

bool Finite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A vector argument; a value that is not a finite vector is the script error.
bool ReadVector(uint32_t index, float* out) {
  // The output is written even when the check fails, so callers read into locals and copy to the
  // agent after the last check.
  Scr_GetVector(index, out);
  if (Finite(out)) return true;
  Scr_Error();
  return false;
}

// The float counterpart of ReadVector. Refusing NaN and infinity here lets callers use plain
// comparisons for their range checks.
bool ReadFloat(uint32_t index, float* out) {
  *out = Scr_GetFloat(index);
  if (std::isfinite(*out)) return true;
  Scr_Error();
  return false;
}

// An explicit undefined counts as left out, so a script can skip one optional argument and still
// give a later one. The count is tested first, so the type of a missing argument is never asked
// for.
bool HasArg(uint32_t index) { return Scr_GetNumParam() > index && Scr_GetType(index) != VAR_UNDEFINED; }

// An entity argument that must be in use; null after the script error.
GameEntity* LiveEntityArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (ent && ent->inUse) return ent;
  Scr_Error();
  return nullptr;
}

// A name among the table's (index = value); -1 after the script error.
int NameIndex(const char* text, const char* const* names, int count, bool anyCase) {
  // A null text skips the loop and ends in the error. The position is the result: "gravity" in
  // kPhysicsModeNames gives 2.
  for (int i = 0; text && i < count; i++) {
    if (anyCase ? !strcasecmp(text, names[i]) : !std::strcmp(text, names[i])) return i;
  }
  Scr_Error();
  return -1;
}

Path* AgentPath(GameEntity* ent) {
  // An animated agent keeps its path in the movement block, a player-like one in its bot brain. An
  // agent with neither has no path, and callers must test for null.
  if (AgentMoveBlock* rec = SV_AgentMoveBlock(ent)) return &rec->path;
  BotBrain* brain = BotBrain_ForEntity(ent);
  return brain ? &brain->path : nullptr;
}

void PushPointNode(const Path* path, int index) {
  // A path point need not stand on a node; a negative node number marks one that doesn't. In that
  // case, or with an index off the path, nothing is pushed and the method has no result.
  if (index < 0 || index >= path->pointCount || path->points[index].nodeNum < 0) return;
  if (const PathNode* node = Path_NodeFromIndex(path->points[index].nodeNum)) Scr_AddPathNode(node);
}

// Custom field accessors check that the record is the slot's own.
bool SlotRecordMatches(GameEntity* ent) {
  const int slot = SV_AgentSlotForEntity(ent);
  // The agent in slot 3 must carry the number AGENT_FIRST_ENTITY + 3. A mismatch means the record
  // belongs to another slot, and the field access is refused.
  if (slot >= 0 && ent->agent->state.agentNum == slot + AGENT_FIRST_ENTITY) return true;
  Scr_Error();
  return false;
}

// The agent state's card patch and background words.
uint16_t& CardPatch(AgentState* s) { return s->asMember45; }
uint16_t& CardBackground(AgentState* s) { return s->asMember46; }

// In this table and the four below, a name's position is the value stored or handed on, so the
// order must follow the matching constants. "allies" is team 2.
const char* const kTeamNames[] = {"none", "axis", "allies", "spectator"};
const char* const kAnimModeNames[] = {"code_move", "code_move_slide", "anim deltas", "anim angle delta"};
const char* const kPhysicsModeNames[] = {"noclip", "no_gravity", "gravity"};
const char* const kOrientModeNames[] = {"face motion", "face angle abs", "face angle rel", "face enemy"};
const char* const kAgentKindNames[] = {"human", "dog", "civilian", "mech"};

// The corpse copy of an agent: entity 50 + c, c going round the eight corpse entities.
constexpr int AGENT_CORPSE_FIRST = G_CORPSE_RING_FIRST + G_CORPSE_RING_SIZE;
constexpr int AGENT_CORPSE_RING = 8;
constexpr int32_t EF_CORPSE_TOGGLE = 0x2;
constexpr int32_t EF_CORPSE = 0x140000;
constexpr uint32_t CORPSE_CLIP_MASK = 0x10001;
constexpr uint32_t CORPSE_CONTENTS = 0x4008000;
constexpr uint8_t ENTITY_HANDLER_CORPSE = 13;

struct AgentScriptGlobals {
  int corpseCursor;
};
AgentScriptGlobals s_agentScript;

// Copies the agent into the next corpse entity: look, pose, box and motion. The agent itself stays
// in place, apart from its corpse index and the children linked to it, which go over to the
// corpse.
GameEntity* AgentCorpse(GameEntity* self, int32_t duration) {
  PlayerState* ps = &self->agent->ps;
  const int32_t now = G_GetLevel()->time;
  GameEntity* corpse = &G_GetEntities()[AGENT_CORPSE_FIRST + s_agentScript.corpseCursor];
  // After entity 7 the cursor returns to 0, so the ninth corpse takes over the entity of the
  // first.
  s_agentScript.corpseCursor = (s_agentScript.corpseCursor + 1) % AGENT_CORPSE_RING;
  // Read before the release and the initialisation, since the flip below needs the value that the
  // previous corpse had.
  const int32_t toggle = corpse->s.eFlags & EF_CORPSE_TOGGLE;
  if (corpse->inUse) G_ReleaseEntity(corpse);
  G_InitEntity(corpse);
  corpse->s.clientNum = self->s.clientNum;
  // The toggle bit comes from the old corpse and not from the agent: it was set, so it is now
  // clear, or the reverse. Two corpses that follow each other in one entity therefore differ in
  // it.
  corpse->s.eFlags = (self->s.eFlags & ~EF_CORPSE_TOGGLE) | (toggle ^ EF_CORPSE_TOGGLE) | EF_CORPSE;
  G_SetEntityOrigin(corpse, ps->origin);
  G_SetEntityAngles(corpse, self->currentAngles);
  // The corpse starts a gravity path at the current time with the agent's velocity, so it carries
  // on the motion that the agent had.
  corpse->s.pos.trType = TR_GRAVITY;
  corpse->s.pos.trTime = now;
  for (int i = 0; i < 3; i++) corpse->s.pos.trDelta[i] = ps->velocity[i];
  corpse->s.eType = ET_AGENT_CORPSE;
  corpse->s.esMember6 = self->s.esMember6;
  // This slot is separate from the entity ring. Without a record for it the corpse is still made,
  // but the agent's corpse index isn't changed.
  const int slot = G_AllocAgentCorpseSlot();
  if (CorpseInfo* info = G_GetAgentCorpseInfo(slot)) {
    info->entnum = corpse->s.number;
    info->deathTime = now;
    info->falling = 1;
    info->noFall = SV_IsAnimatedAgent(self) ? 1 : 0;
    if (const ClientInfo* ci = G_GetClientAnimInfo(self->s.number)) {
      info->ci = *ci;
      // The copy brought the agent's own model instance and animation tree along as pointers. They
      // are cleared so that the two records don't share them, and the corpse gets a tree of its
      // own with the same state.
      info->ci.dobj = nullptr;
      info->ci.tree = nullptr;
      if (ci->tree) {
        info->ci.tree = Com_XAnimTreeCreate(ci->tree->anims);
        XAnim_CloneTree(ci->tree, info->ci.tree);
      }
    }
    ps->corpseIndex = static_cast<int8_t>(slot);
  }
  corpse->box = self->box;
  corpse->modelIndex = self->modelIndex;
  corpse->s.animWord = self->s.animWord;
  corpse->clipmask = CORPSE_CLIP_MASK;
  corpse->contents = CORPSE_CONTENTS;
  // Linked only after the origin, box and contents are set, since linking places the entity in the
  // world by them.
  SV_LinkEntity(corpse);
  // The corpse handler is due once the duration has passed, counted in level time from now.
  corpse->nextThink = now + duration;
  corpse->handlerId = ENTITY_HANDLER_CORPSE;
  corpse->s.weapon = self->s.weapon;
  if (DObj* obj = Com_GetServerDObjForEntity(corpse)) {
    if (CorpseInfo* info = G_GetAgentCorpseInfo(slot)) {
      // Uses the corpse's copy of the animation record, not the agent's, so the agent can change
      // later without affecting this setup.
      BG_SetupPlayerWeaponModels(self->s.number, obj, &corpse->s, &info->ci, corpse->attachIgnoreCollision);
    }
  }
  G_MoveLinkedChildren(self, corpse);
  G_SetEntityHiddenParts(corpse, self->s.extra);
  return corpse;
}

// The agent state's costume id.
int32_t& CostumeId(AgentState* s) { return s->asMember42; }

// Fields.

struct AgentFieldRow {
  // Held by address, so the string constant is read when the fields are registered and not when
  // this table is built.
  const uint32_t* name;
  bool animatedOnly;
  // A getter may push nothing, which leaves the read without a value.
  void (*getter)(GameEntity* ent);
  void (*setter)(GameEntity* ent);  // null: read only
};

void GetName(GameEntity* ent) {
  const int index = AgentState_NameIndex(&ent->agent->state);
  // Index 0 stands for no name. The upper bound keeps the read inside the block of localized
  // strings.
  if (index <= 0 || index >= G_CS_LOCALIZED_STRING_COUNT) return;
  char text[1024];
  SV_GetConfigstring(G_CS_LOCALIZED_STRINGS + index, text, sizeof(text));
  Scr_AddIString(text);
}

void SetName(GameEntity* ent) {
  int index = 0;
  // Undefined clears the name and a localized string sets it. Other types are an error and leave
  // the old name, because the state is written only after the switch.
  switch (Scr_GetType(0)) {
    case VAR_UNDEFINED: break;
    case VAR_ISTRING: index = G_LocalizedStringIndex(Scr_GetIString(0)); break;
    default: Scr_Error(); return;
  }
  AgentState_NameIndex(&ent->agent->state) = index;
}

void GetTeam(GameEntity* ent) {
  const int team = AgentState_Team(&ent->agent->state);
  // A team value outside the name table pushes nothing instead of reading past its end.
  if (team >= TEAM_FREE && team <= TEAM_SPECTATOR) Scr_AddString(kTeamNames[team]);
}

void SetTeam(GameEntity* ent) {
  const int team = NameIndex(Scr_GetString(0), kTeamNames, 4, false);
  if (team < 0) return;
  AgentState_Team(&ent->agent->state) = team;
}

// The field reads the maximum health, not what the agent has left.
void GetHealth(GameEntity* ent) { Scr_AddInt(SV_AgentClientForEntity(ent)->maxHealth); }

// Sets the maximum and lowers the current health to it, but never raises it. With 80 of 100 left,
// a value of 50 gives 50 of 50, while 150 gives 80 of 150. Values below 1 count as 1.
void SetHealth(GameEntity* ent) {
  const int32_t health = std::max(1, Scr_GetInt(0));
  PlayerState* ps = &ent->agent->ps;
  SV_AgentClientForEntity(ent)->maxHealth = health;
  if (ps->stats[0] > health) ps->stats[0] = health;
  ent->health = ps->stats[0];
  ps->stats[2] = health;
}

void GetCardPatch(GameEntity* ent) { Scr_AddInt(CardPatch(&ent->agent->state)); }
// Only the low 16 bits are kept: 70000 is stored as 4464.
void SetCardPatch(GameEntity* ent) { CardPatch(&ent->agent->state) = static_cast<uint16_t>(Scr_GetInt(0)); }
void GetCardBackground(GameEntity* ent) { Scr_AddInt(CardBackground(&ent->agent->state)); }
void SetCardBackground(GameEntity* ent) {
  CardBackground(&ent->agent->state) = static_cast<uint16_t>(Scr_GetInt(0));
}

// The rows of the animated agents read and write their movement block (the field row's
// animated-only test has run: the block exists).
AgentMoveBlock* Move(GameEntity* ent) { return SV_AgentMoveBlock(ent); }

// The fraction is cut off before the value is narrowed to 16 bits: 12.9 becomes 12.
int16_t ShortValue() { return static_cast<int16_t>(static_cast<int32_t>(Scr_GetFloat(0))); }
void GetTraverseSoon(GameEntity* ent) { Scr_AddFloat(Move(ent)->traversesoonnotifydist); }
void SetTraverseSoon(GameEntity* ent) { Move(ent)->traversesoonnotifydist = ShortValue(); }
void GetStopSoon(GameEntity* ent) { Scr_AddFloat(Move(ent)->stopsoonnotifydist); }
void SetStopSoon(GameEntity* ent) { Move(ent)->stopsoonnotifydist = ShortValue(); }
void GetSharpTurn(GameEntity* ent) { Scr_AddFloat(Move(ent)->sharpturnnotifydist); }
void SetSharpTurn(GameEntity* ent) { Move(ent)->sharpturnnotifydist = ShortValue(); }

// One getter and one setter serve the four allow fields; the template argument picks the bit.
template <uint16_t Bit>
void GetNavFlag(GameEntity* ent) {
  Scr_AddBool((Move(ent)->navFlags & Bit) ? 1 : 0);
}
template <uint16_t Bit>
void SetNavFlag(GameEntity* ent) {
  AgentMoveBlock* rec = Move(ent);
  // Changes the one bit and keeps the others, which the other allow fields and the replan option
  // share.
  rec->navFlags = static_cast<uint16_t>(Scr_GetInt(0) ? rec->navFlags | Bit : rec->navFlags & ~Bit);
}

void GetStateLocked(GameEntity* ent) { Scr_AddBool((Move(ent)->moveFlags & AGENT_MOVE_STATE_LOCKED) ? 1 : 0); }
void SetStateLocked(GameEntity* ent) {
  AgentMoveBlock* rec = Move(ent);
  rec->moveFlags = static_cast<uint8_t>(Scr_GetInt(0) ? rec->moveFlags | AGENT_MOVE_STATE_LOCKED
                                                      : rec->moveFlags & ~AGENT_MOVE_STATE_LOCKED);
}
void GetTraverseCost(GameEntity* ent) { Scr_AddFloat(Move(ent)->traverseCost); }
void SetTraverseCost(GameEntity* ent) { Move(ent)->traverseCost = Scr_GetFloat(0); }
void GetRunCost(GameEntity* ent) { Scr_AddFloat(Move(ent)->runCost); }
void SetRunCost(GameEntity* ent) { Move(ent)->runCost = Scr_GetFloat(0); }
void GetInSolid(GameEntity* ent) { Scr_AddBool((Move(ent)->moveFlags & AGENT_MOVE_IN_SOLID) ? 1 : 0); }
void GetLookTarget(GameEntity* ent) {
  if (GameEntity* target = EntHandle_GetEnt(&Move(ent)->looktarget)) Scr_PushEntity(target);
}
void SetLookTarget(GameEntity* ent) {
  GameEntity* target = nullptr;
  // Undefined clears the target. An argument that gives no entity returns here and the old target
  // stays.
  if (Scr_GetType(0) != VAR_UNDEFINED && !(target = Scr_GetEntityArg(0))) return;
  EntHandle_SetEnt(&Move(ent)->looktarget, target);
}
void GetIgnoreFoliage(GameEntity* ent) { Scr_AddBool(Move(ent)->ignoreclosefoliage ? 1 : 0); }
void SetIgnoreFoliage(GameEntity* ent) { Move(ent)->ignoreclosefoliage = Scr_GetInt(0) ? 1 : 0; }
void GetHindLegs(GameEntity* ent) { Scr_AddFloat(Move(ent)->hindlegstraceoffset); }
void SetHindLegs(GameEntity* ent) { Move(ent)->hindlegstraceoffset = Scr_GetFloat(0); }
void GetSurfaceType(GameEntity* ent) {
  const int surface = Move(ent)->surfacetype;
  // Surface type 0 is reported as no value and not by a name.
  if (surface == 0) return;
  if (const char* name = Com_GetSurfaceTypeName(surface)) Scr_AddString(name);
}

// A row's position is the number that the field is registered with, and that comes back as the row
// in the get and set calls. Rows marked true reach their accessor only when the agent has a
// movement block. A null setter makes a field read only.
const AgentFieldRow kAgentFields[AGENT_FIELD_COUNT] = {
    {&scr_const.agentname, false, GetName, SetName},
    {&scr_const.agentteam, false, GetTeam, SetTeam},
    {&scr_const.agenthealth, false, GetHealth, SetHealth},
    {&scr_const.traversesoonnotifydist, true, GetTraverseSoon, SetTraverseSoon},
    {&scr_const.stopsoonnotifydist, true, GetStopSoon, SetStopSoon},
    {&scr_const.sharpturnnotifydist, true, GetSharpTurn, SetSharpTurn},
    {&scr_const.allowJump, true, GetNavFlag<AGENT_NAV_ALLOW_JUMP>, SetNavFlag<AGENT_NAV_ALLOW_JUMP>},
    {&scr_const.allowLadders, true, GetNavFlag<AGENT_NAV_ALLOW_LADDERS>, SetNavFlag<AGENT_NAV_ALLOW_LADDERS>},
    {&scr_const.allowCrouch, true, GetNavFlag<AGENT_NAV_ALLOW_CROUCH>, SetNavFlag<AGENT_NAV_ALLOW_CROUCH>},
    {&scr_const.allowProne, true, GetNavFlag<AGENT_NAV_ALLOW_PRONE>, SetNavFlag<AGENT_NAV_ALLOW_PRONE>},
    {&scr_const.stateLocked, true, GetStateLocked, SetStateLocked},
    {&scr_const.traverseCost, true, GetTraverseCost, SetTraverseCost},
    {&scr_const.runCost, true, GetRunCost, SetRunCost},
    {&scr_const.insolid, true, GetInSolid, nullptr},
    {&scr_const.looktarget, true, GetLookTarget, SetLookTarget},
    {&scr_const.ignoreclosefoliage, true, GetIgnoreFoliage, SetIgnoreFoliage},
    {&scr_const.hindlegstraceoffset, true, GetHindLegs, SetHindLegs},
    {&scr_const.surfacetype, true, GetSurfaceType, nullptr},
    {&scr_const.agentcardpatch, false, GetCardPatch, SetCardPatch},
    {&scr_const.agentcardbackground, false, GetCardBackground, SetCardBackground},
};
// The positions of agentteam and agenthealth in the table above; they must change with it when
// rows are moved or inserted.
constexpr int ROW_TEAM = 1, ROW_HEALTH = 2;

}  // namespace

void SV_AgentRegisterFields() {
  for (int i = 0; i < AGENT_FIELD_COUNT; i++) {
    const uint32_t name = *kAgentFields[i].name;
    // The row number is packed into the field id below the kind bits, so it must not reach into
    // them.
    G_RegisterEntityClassField(name, Scr_GetCanonicalId(SL_ConvertToString(name)), FIELD_KIND_AGENT | i);
  }
}

void SV_AgentGetField(GameEntity* ent, int row) {
  if (row < 0 || row >= AGENT_FIELD_COUNT || !ent->agent || !SV_AgentClientForEntity(ent)) return;
  const AgentFieldRow& r = kAgentFields[row];
  // The team can be read even when the record doesn't match its slot; for the other fields that is
  // an error.
  if (row != ROW_TEAM && !SlotRecordMatches(ent)) return;
  // The accessors of these rows use the movement block without a test, so this check must come
  // before the call.
  if (r.animatedOnly && !SV_AgentMoveBlock(ent)) return;
  r.getter(ent);
}

bool SV_AgentSetField(GameEntity* ent, int row) {
  // False tells the caller that this isn't an agent field. From here on the result is true even
  // when the write is refused, since the field has then been dealt with.
  if (row < 0 || row >= AGENT_FIELD_COUNT || !ent->agent || !SV_AgentClientForEntity(ent)) return false;
  const AgentFieldRow& r = kAgentFields[row];
  // Health is the one field that can be written without the slot check.
  if (row != ROW_HEALTH && !SlotRecordMatches(ent)) return true;
  if (!r.setter) {
    Scr_Error();
    return true;
  }
  if (r.animatedOnly && !SV_AgentMoveBlock(ent)) return true;
  r.setter(ent);
  return true;
}

// Methods.

void GScr_AgentTraverseNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const Path* path = self ? AgentPath(self) : nullptr;
  if (!path || !Path_HasTraverse(path)) return;
  if (const PathNode* node = Path_TraverseNode(path)) Scr_AddPathNode(node);
}

// Path points are stored from the destination at index 0 up to the agent's end, so a smaller index
// lies further ahead. This takes the point one step ahead of the traverse index.
void GScr_AgentTraverseNextNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const Path* path = self ? AgentPath(self) : nullptr;
  if (path && Path_HasTraverse(path)) PushPointNode(path, path->traverseIndex - 1);
}

// Takes the point two steps ahead of the traverse index, one nearer the destination than
// GScr_AgentTraverseNextNode does. An index below 2 has no such point.
void GScr_AgentTraversePrevNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const Path* path = self ? AgentPath(self) : nullptr;
  if (path && Path_HasTraverse(path) && path->traverseIndex >= 2) PushPointNode(path, path->traverseIndex - 2);
}

void GScr_AgentSpawn(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  float origin[3], angles[3];
  if (!ReadVector(0, origin) || !ReadVector(1, angles)) return;
  const char* animClass = HasArg(2) ? Scr_GetString(2) : nullptr;
  // An empty class name counts as none given.
  if (animClass && !animClass[0]) animClass = nullptr;
  float radius = AGENT_DEFAULT_RADIUS;
  float halfHeight = AGENT_DEFAULT_HALF_HEIGHT;
  if (HasArg(3) && !ReadFloat(3, &radius)) return;
  if (HasArg(4)) {
    float height;
    if (!ReadFloat(4, &height)) return;
    // Scripts give the full height. A height of 30 becomes 15, which the default radius of 15 then
    // fails below.
    halfHeight = height * 0.5f;
  }
  // A radius of half the height or more leaves no room between the rounded ends.
  if (!(radius >= 0.0f) || radius >= halfHeight) {
    Scr_Error();
    return;
  }
  int owner = AGENT_ENTITY_NONE;
  bool copyOwnerLook = false;
  if (HasArg(5)) {
    const GameEntity* o = LiveEntityArg(5);
    if (!o) return;
    owner = o->s.number;
    // The look flag is read only when an owner is given, as there is nobody to copy from
    // otherwise.
    copyOwnerLook = HasArg(7) && Scr_GetInt(7) != 0;
  }
  const bool scriptButtons = HasArg(6) && Scr_GetInt(6) != 0;
  // Centre and half sizes: with the defaults the box reaches from 0 to 72 above the origin, so the
  // origin lies at the feet.
  const AgentBox box = {{0.0f, 0.0f, halfHeight}, {radius, radius, halfHeight}};
  SV_AgentSpawn(self, origin, angles, animClass, &box, owner, copyOwnerLook, scriptButtons);
}

void GScr_AgentDamage(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  PlayerState* ps = &self->agent->ps;
  AgentClient* client = SV_AgentClientForEntity(self);
  PlayerHit hit{};
  hit.damage = Scr_GetInt(2);
  // Zero or negative damage ends the call quietly, before the other arguments are read, and gives
  // no result.
  if (hit.damage <= 0) return;
  if (!ReadHit(&hit)) return;
  // A dead agent can't be damaged again. The point is tested only if one was given, the direction
  // in both cases.
  if (ps->pm_type >= PM_TYPE_DEAD || (hit.hasPoint && !Finite(hit.point)) || !Finite(hit.dir)) {
    Scr_Error();
    return;
  }
  // A false result ends the hit here: no result array is made and no health is lost.
  if (!PushBackByHit(self, ps, hit)) return;

  // The result holds attacker, means of death, weapon name, hit location, point relative to the
  // agent, and direction, in that order, and scripts index it by position. It is built before the
  // damage is done, because the agent may be gone afterwards.
  Scr_MakeArray();
  Scr_PushEntity(hit.attacker);
  Scr_AppendToArray();
  Scr_AddInt(static_cast<int32_t>(hit.meansOfDeath));
  Scr_AppendToArray();
  Scr_AddConstString(hit.weaponName);
  Scr_AppendToArray();
  Scr_AddInt(static_cast<int32_t>(hit.hitLoc));
  Scr_AppendToArray();
  const float rel[3] = {hit.point[0] - self->currentOrigin[0], hit.point[1] - self->currentOrigin[1],
                        hit.point[2] - self->currentOrigin[2]};
  Scr_AddVector(rel);
  Scr_AppendToArray();
  Scr_AddVector(hit.dir);
  Scr_AppendToArray();

  // The fraction is absorbed, rounded down: 50 damage at 0.25 gives 12 absorbed and 38 taken.
  const int absorbed = static_cast<int>(static_cast<float>(hit.damage) * hit.fraction);
  int taken = hit.damage - absorbed;
  client->damageAbsorbed += absorbed;
  client->damageTaken += taken;
  // Without a direction this holds the agent's origin instead, and damageFromWorld tells the
  // reader which of the two it is.
  for (int i = 0; i < 3; i++) client->damageDir[i] = hit.hasDir ? hit.dir[i] : self->currentOrigin[i];
  client->damageFromWorld = hit.hasDir ? 0 : 1;
  // Leaves such an agent at least 1 health: with 30 left, 50 damage is cut to 29. The outer limit
  // keeps the damage from going negative when health is already below 1. The total in damageTaken
  // was added before this cut.
  if ((self->flags & FL_DEMI_GODMODE) && self->health - taken < 1) taken = std::max(self->health - 1, 0);
  BG_AddDamageFeedback(ps, taken, hit.hasDir ? hit.dir : nullptr);
  const uint16_t number = self->s.number;
  // Remembered because the notify and the die handler can free the entity or let it be used again.
  // In use, number and use count must all still match before the agent is touched again.
  const uint32_t useCount = self->useCount;
  const float* point = hit.hasPoint ? hit.point : nullptr;
  const float* dir = hit.hasDir ? hit.dir : nullptr;
  if (taken != 0) {
    // Lowered before the notify, so what reacts to it already sees the new health.
    self->health -= taken;
    G_NotifyDamage("damage", self, hit.attacker, dir, point, taken, hit.meansOfDeath, hit.flags, 0, 0,
                   hit.weapon.weapon, hit.weapon.alt);
    if (!self->inUse || self->s.number != number || self->useCount != useCount) return;
  }
  // The pain handler runs even when the whole hit was absorbed and taken is 0.
  if (self->health > 0) {
    G_RunPainHandler(self, hit.attacker, taken, point, hit.meansOfDeath);
  } else {
    // A health of exactly 0 is set to the floor as well, and lower values are held there.
    if (self->health == 0 || self->health < G_HEALTH_FLOOR) self->health = G_HEALTH_FLOOR;
    // The remainder keeps the handler number inside the table.
    const EntityCallbackSet* row = &G_GetEntityHandlers()[self->handlerId % ENTITY_HANDLER_COUNT];
    if (row->die) {
      row->die(self, hit.inflictor, hit.attacker, taken, hit.meansOfDeath, hit.weapon.weapon, hit.weapon.alt,
               hit.dir, hit.hitLoc, hit.timeOffset);
    }
    if (!self->inUse || self->s.number != number || self->useCount != useCount) return;
  }
  // Copied last, so a health value changed by the handlers also reaches the player state.
  ps->stats[0] = self->health;
}

void GScr_AgentNoticeEntity(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  GameEntity* other = Scr_GetEntityArg(0);
  if (!other) return;
  // The call is valid for an animated agent but does nothing: noticing belongs to the bot brain.
  if (SV_IsAnimatedAgent(self)) return;
  if (BotBrain* brain = BotBrain_ForEntity(self)) Bot_NoticeEntity(brain, other);
}

void GScr_AgentCorpse(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  const int32_t duration = Scr_GetInt(0);
  Scr_PushEntity(AgentCorpse(self, duration));
}

void GScr_AgentCanSee(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  GameEntity* other = Scr_GetEntityArg(0);
  if (!other) return;
  if (!other->sentient) {
    Scr_Error();
    return;
  }
  BotBrain* brain = BotBrain_ForEntity(self);
  // An agent without a brain sees nothing, so the answer is false and not an error.
  Scr_AddBool(brain && Brain_CanSeeEntityCached(brain, other->sentient, CAN_SEE_MAX_AGE_MS) ? 1 : 0);
}

// The goal rows drive the movement block; the movement value and radius have no place in it
// yet, and those rows only check their call.
void GScr_AgentSetAltGoal(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  // Called without an argument, or with undefined, it drops the waypoint. The stored position
  // stays but no longer counts, as the flag decides.
  if (!HasArg(0)) {
    rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_WAYPOINT);
    return;
  }
  float v[3];
  if (!ReadVector(0, v)) return;
  Vec3_Copy(v, rec->waypointPos);
  rec->moveFlags |= AGENT_MOVE_WAYPOINT;
}

// Node, entity and position goals exclude each other, so each setter calls this before or after
// writing its own. It also drops the waypoint. goalPos isn't cleared and is what remains when
// neither node nor entity is set.
void ClearGoalTargets(AgentMoveBlock* rec) {
  rec->goalNode = nullptr;
  EntHandle_SetEnt(&rec->goalEnt, nullptr);
  rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_WAYPOINT);
}

void GScr_AgentSetGoalPos(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  float v[3];
  if (!rec || !ReadVector(0, v)) return;
  // A new position less than one unit from the old one is ignored, and a waypoint then stays in
  // force. This applies only while a position is the goal: with a node or entity set, the same
  // position must still replace it.
  if (!rec->goalNode && !EntHandle_GetEnt(&rec->goalEnt) && Vec3_DistanceSquared(v, rec->goalPos) < 1.0f) return;
  Vec3_Copy(v, rec->goalPos);
  ClearGoalTargets(rec);
}

void GScr_AgentGetGoalPos(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  float goal[3];
  SV_AgentGetScriptGoalPos(rec, goal);
  Scr_AddVector(goal);
}

void GScr_AgentSetGoalNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  PathNode* node = rec ? Scr_GetPathNode(0) : nullptr;
  // The argument is resolved before the old goal is cleared, so a call without a valid node leaves
  // the agent on its way.
  if (!node) return;
  ClearGoalTargets(rec);
  rec->goalNode = node;
}

void GScr_AgentSetGoalEntity(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  GameEntity* goal = rec ? Scr_GetEntityArg(0) : nullptr;
  if (!goal) return;
  ClearGoalTargets(rec);
  EntHandle_SetEnt(&rec->goalEnt, goal);
}

void GScr_AgentSetGoalRadius(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  float v;
  if (rec && ReadFloat(0, &v)) rec->goalRadius = v;
}

void GScr_AgentSetTurnValues(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  float a, b;
  // Both values are read before either is stored, so a bad second value doesn't leave half a
  // change. Negative rates count as 0.
  if (!rec || !ReadFloat(0, &a) || !ReadFloat(1, &b)) return;
  rec->turnRate = std::max(0.0f, a);
  rec->approachTurnRate = std::max(0.0f, b);
}

void GScr_AgentSetOrientMode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  AgentMoveBlock* rec = SV_AgentMoveBlock(self);
  const int mode = NameIndex(Scr_GetString(0), kOrientModeNames, 4, false);
  if (mode < 0 || !rec) return;
  float angles[3], extra[3];
  // The angle arguments matter in the two face angle modes only; in the others they are neither
  // read nor checked.
  const bool facing = mode == AGENT_ORIENT_FACE_ANGLE_ABS || mode == AGENT_ORIENT_FACE_ANGLE_REL;
  const bool hasAngles = facing && HasArg(1), hasExtra = facing && HasArg(2);
  if (hasAngles && !ReadVector(1, angles)) return;
  if (hasExtra && !ReadVector(2, extra)) return;
  // Cleared on each accepted call, so reference angles from an earlier call aren't taken as given
  // in this one. The angles are stored before the mode is set.
  rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_FACE_REL_GIVEN);
  if (hasAngles) Vec3_Copy(angles, rec->desiredAngles);
  if (hasExtra) {
    Vec3_Copy(extra, rec->faceRefAngles);
    rec->moveFlags |= AGENT_MOVE_FACE_REL_GIVEN;
  }
  SV_AgentSetOrientMode(self, mode);
}

void GScr_AgentSetAnimMode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  // The animation mode can't be changed in the middle of a jump; the script gets an error and the
  // jump goes on.
  if (SV_AgentJumpUnfinished(self)) {
    Scr_Error();
    return;
  }
  const int mode = NameIndex(Scr_GetString(0), kAnimModeNames, 4, false);
  if (mode >= 0) SV_AgentSetAnimMode(self, mode);
}

void GScr_AgentSetPhysicsMode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  const int mode = NameIndex(Scr_GetString(0), kPhysicsModeNames, 3, false);
  if (mode >= 0) SV_AgentSetPhysicsMode(self, mode);
}

void GScr_AgentSetContentsKind(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  const char* kind = Scr_GetString(0);
  if (kind && !std::strcmp(kind, "player")) {
    // Contents and clip mask change as a pair: what the agent is to others and what stops it must
    // fit together.
    self->contents = AGENT_CONTENTS_PLAYER_LIKE;
    self->clipmask = AGENT_CLIP_MASK_PLAYER_LIKE;
  } else if (kind && !std::strcmp(kind, "agent")) {
    self->contents = AGENT_CONTENTS_ANIMATED;
    self->clipmask = AGENT_CLIP_MASK_ANIMATED;
  } else {
    Scr_Error();
  }
}

void GScr_AgentSetMoveValue(uint32_t entref, uint32_t) {
  float v;
  if (AnimatedSelf(entref)) ReadFloat(0, &v);
}

void GScr_AgentGetMoveValue(uint32_t entref, uint32_t) { AnimatedSelf(entref); }

void GScr_AgentMelee(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  // Melee turns toward the enemy: without a sentient to hold one the call is refused.
  if (!self->sentient || !target->inUse) {
    Scr_Error();
    return;
  }
  // An enemy that is already the target isn't set again.
  if (EntHandle_GetEnt(&self->sentient->enemy) != target) Sentient_SetEnemy(self->sentient, target, false);
  // Setting the enemy may not take effect, so the handle is read back. The melee state starts only
  // with an enemy to turn to.
  if (!EntHandle_GetEnt(&self->sentient->enemy)) {
    Scr_Error();
    return;
  }
  SV_AgentSetMoveState(self, AGENT_STATE_MELEE);
}

void GScr_AgentScripted(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  // Nonzero enters the scripted state, zero goes back to idle. Both are refused for an agent with
  // less than 1 health.
  const bool on = Scr_GetInt(0) != 0;
  if (self->health < 1) {
    Scr_Error();
    return;
  }
  SV_AgentSetMoveState(self, on ? AGENT_STATE_SCRIPTED : AGENT_STATE_IDLE);
}

void GScr_AgentStartJump(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  float start[3], end[3], speed;
  if (!ReadVector(0, start) || !ReadVector(1, end) || !ReadFloat(2, &speed)) return;
  // The flight time divides the horizontal distance by the speed: both must be positive.
  if (!(speed > 0.0f) || (start[0] == end[0] && start[1] == end[1])) {
    // A jump straight up or down, with equal x and y at both ends, is refused here too.
    Scr_Error();
    return;
  }
  Scr_AddFloat(SV_AgentStartJump(self, start, end, speed));
}

void GScr_AgentStartTimedMove(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  float start[3], end[3], seconds;
  if (!ReadVector(0, start) || !ReadVector(1, end) || !ReadFloat(2, &seconds)) return;
  SV_AgentStartLerp(self, start, end, seconds);
}

void GScr_AgentSetViewHeight(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  const int32_t height = Scr_GetInt(0);
  self->agent->ps.viewHeightTarget = height;
  // Current and target height are set together, so the view changes at once and has nothing left
  // to blend.
  self->agent->ps.viewHeightCurrent = static_cast<float>(height);
}

void GScr_AgentClaimNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  PathNode* node = Scr_GetPathNode(0);
  AgentMoveBlock* rec = SV_AgentMoveBlock(self);
  if (node && rec) SV_AgentClaimNode(rec, node);
}

void GScr_AgentReleaseClaimedNode(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  PathNode* node = Scr_GetPathNode(0);
  AgentMoveBlock* rec = SV_AgentMoveBlock(self);
  if (node && rec) SV_AgentReleaseNodeIfClaimed(rec, node);
}

void GScr_AgentLookaheadDir(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (const Path* path = self ? AgentPath(self) : nullptr) Scr_AddVector(path->lookaheadDir);
}

void GScr_AgentPathEnd(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const Path* path = self ? AgentPath(self) : nullptr;
  // An empty path has no end, so nothing is pushed.
  if (!path || path->pointCount <= 0) return;
  float end[3];
  Path_GetEndPosWorld(path, end);
  Scr_AddVector(end);
}

void GScr_AgentPlayAlignedAnim(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  const uint32_t anim = Scr_GetAnim(0, nullptr);
  float origin[3], angles[3];
  if (!ReadVector(1, origin) || !ReadVector(2, angles)) return;
  SV_AgentStartScriptedAlignment(self, anim, origin, angles);
}

void GScr_AgentKill(uint32_t entref, uint32_t) {
  if (GameEntity* self = AgentSelf(entref)) G_AgentKill(self);
}

void GScr_AgentFreeScriptObject(uint32_t entref, uint32_t) {
  // Frees the script object that belongs to the entity number; nothing here releases the entity
  // itself.
  if (GameEntity* self = AgentSelf(entref)) Scr_FreeEntityNum(self->s.number, 0);
}

// Does nothing to the agent, but a self that isn't an agent is still a script error.
void GScr_AgentNothing(uint32_t entref, uint32_t) { AgentSelf(entref); }

void GScr_AgentSetCostume(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  const int32_t index = Scr_GetInt(0);
  // The agent costume table has no rows yet: only the default costume exists.
  if (index != 0) {
    Scr_Error();
    return;
  }
  uint32_t costume[COSTUME_CATEGORY_COUNT];
  Customization_GetDefaultCostume(costume);
  G_SetCostumeModels(self, costume, false, 0, AgentState_Team(&self->agent->state), 0);
  // Stored after the models are set, so the id names the costume that the agent wears.
  CostumeId(&self->agent->state) = index;
}

void GScr_AgentSetKind(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  // Upper and lower case are equal here, unlike in the mode names: "Dog" gives 1.
  const int kind = NameIndex(Scr_GetString(0), kAgentKindNames, 4, true);
  if (kind >= 0) rec->agentType = static_cast<uint16_t>(kind);
}

void GScr_AgentSetPathFlag10(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  const uint16_t was = rec->navFlags;
  rec->navFlags = static_cast<uint16_t>(Scr_GetInt(0) ? was | AGENT_NAV_REPLAN_OPTION : was & ~AGENT_NAV_REPLAN_OPTION);
  // A new path is asked for only when the bit really changed, so a script may repeat the call
  // without causing replans.
  if (rec->navFlags != was) SV_AgentRequestReplan(self);
}

// The shared body of the methods that switch one option: argument 0 sets or clears the bit and the
// other options stay.
void SetOptionFlag(uint32_t entref, uint8_t bit) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  rec->optionFlags = static_cast<uint8_t>(Scr_GetInt(0) ? rec->optionFlags | bit : rec->optionFlags & ~bit);
}

void GScr_AgentSetMoveFlag1(uint32_t entref, uint32_t) {
  SetOptionFlag(entref, AGENT_OPTION_COLLIDE_AGENTS);
  // Self is resolved again because SetOptionFlag doesn't report whether it refused the call.
  GameEntity* self = AnimatedSelf(entref);
  if (AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr) {
    // The clip mask follows the option, and the path's trace mask must equal it, so that path
    // checks and movement agree on what blocks the agent.
    self->clipmask = (rec->optionFlags & AGENT_OPTION_COLLIDE_AGENTS) ? CLIP_MASK_CLIMB : AGENT_CLIP_MASK_ANIMATED;
    rec->path.traceMask = self->clipmask;
  }
}

void GScr_AgentBulletHit(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  GameEntity* attacker = Scr_GetEntityArg(0);
  if (!attacker) return;
  const int32_t means = Scr_GetInt(1);
  ScrWeaponArg w;
  if (!Scr_GetWeaponArg(2, false, &w)) return;
  const int32_t hitLoc = Scr_GetInt(3);
  if (hitLoc < 0 || hitLoc >= static_cast<int32_t>(HITLOC_NUM)) {
    Scr_Error();
    return;
  }
  float offset[3] = {}, normal[3] = {};
  if (HasArg(4) && !ReadVector(4, offset)) return;
  if (HasArg(5) && !ReadVector(5, normal)) return;
  // From here on a hit that makes no bullet effect ends quietly: another weapon type, another
  // means of death, or the armor and soft locations. Bad arguments were errors above.
  if (BG_GetWeaponIndex(w.weapon) == 0 || BG_GetWeaponType(w.weapon, w.alt) != WEAPTYPE_BULLET) return;
  if (means != MOD_PISTOL_BULLET && means != MOD_RIFLE_BULLET && means != MOD_HEAD_SHOT) return;
  if (hitLoc == static_cast<int32_t>(HITLOC_ARMOR) || hitLoc == static_cast<int32_t>(HITLOC_SOFT)) return;
  // Without an offset the hit is at the agent's origin.
  const float at[3] = {self->currentOrigin[0] + offset[0], self->currentOrigin[1] + offset[1],
                       self->currentOrigin[2] + offset[2]};
  GameEntity* ev = G_SpawnEventEntityAt(at, EV_BULLET_HIT);
  ev->s.weapon = w.weapon;
  ev->s.weaponFlag = w.alt ? 1 : 0;
  // The normal is packed into one byte. Without argument 5 a zero vector is packed.
  ev->s.esMember8 = Math_DirToByte(normal);
  // A head hit on an agent with no health left gives 65 | 2 = 67, a body hit on a living one 64.
  ev->s.eFlags = hitLoc == static_cast<int32_t>(HITLOC_HEAD) ? EV_FLAG_HEAD_HIT : EV_FLAG_HIT;
  if (self->health < 1) ev->s.eFlags |= EV_FLAG_FATAL;
  ev->s.esMember6 = self->s.esMember6;
  // The attacker goes into the other entity, the agent that was hit into the reference entity.
  ev->s.otherEntityNum = static_cast<int16_t>(attacker->s.number);
  ev->s.refEntityNum = static_cast<int16_t>(self->s.number);
}

void GScr_AgentSetMoveFlag2(uint32_t entref, uint32_t) { SetOptionFlag(entref, AGENT_OPTION_BODY_FOLLOWS_GROUND); }
void GScr_AgentSetMoveFlag4(uint32_t entref, uint32_t) { SetOptionFlag(entref, AGENT_OPTION_SCRIPT); }
void GScr_AgentSetWatchFlag(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr;
  if (!rec) return;
  rec->moveFlags = static_cast<uint8_t>(Scr_GetInt(0) ? rec->moveFlags | AGENT_MOVE_AVOID_OTHERS
                                                      : rec->moveFlags & ~AGENT_MOVE_AVOID_OTHERS);
  // Forgotten whether the flag goes on or off, so avoidance doesn't start from a blocker noted
  // earlier.
  rec->blockerEnt = AGENT_BLOCKER_NONE;
}
void GScr_AgentSetMoveFlag10(uint32_t entref, uint32_t) { SetOptionFlag(entref, AGENT_OPTION_KEEP_SIDEWAYS); }
void GScr_AgentSetMoveFlag8(uint32_t entref, uint32_t) { SetOptionFlag(entref, AGENT_OPTION_CLAIM_NODES); }

void GScr_AgentSetAnimatedClip(uint32_t entref, uint32_t) {
  if (GameEntity* self = AgentSelf(entref)) {
    // Changes only what stops the agent. Its contents stay, unlike in GScr_AgentSetContentsKind.
    self->clipmask = Scr_GetInt(0) ? AGENT_CLIP_MASK_ANIMATED : AGENT_CLIP_MASK_PLAYER_LIKE;
  }
}

void GScr_AgentSetForcedTarget(uint32_t entref, uint32_t) {
  GameEntity* self = AgentSelf(entref);
  if (!self) return;
  // Stays null when the argument is left out or undefined, which clears the forced target.
  Sentient* target = nullptr;
  if (HasArg(0)) {
    GameEntity* other = Scr_GetEntityArg(0);
    if (!other) return;
    if (!other->sentient) {
      Scr_Error();
      return;
    }
    target = other->sentient;
  }
  // The forced target is kept in the bot brain; for an agent without one the call has no effect.
  if (BotBrain* brain = BotBrain_ForEntity(self)) SentientHandle_SetSentient(&brain->forcedTarget, target);
}

void GScr_AgentPathNodes(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  const Path* path = self ? AgentPath(self) : nullptr;
  if (!path) return;
  Scr_MakeArray();
  // Counting down lists the nodes from the agent's end to the destination. Points without a node
  // are left out, so the array can be shorter than the path, or empty.
  for (int i = path->pointCount - 1; i >= 0; i--) {
    if (path->points[i].nodeNum < 0) continue;
    const PathNode* node = Path_NodeFromIndex(path->points[i].nodeNum);
    if (!node) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
  }
}

void GScr_AgentGetPhysicsMode(uint32_t entref, uint32_t) {
  if (GameEntity* self = AnimatedSelf(entref)) Scr_AddString(SV_AgentGetPhysicsModeName(self));
}

void GScr_AgentSetMoveRadius(uint32_t entref, uint32_t) {
  float v;
  if (AnimatedSelf(entref)) ReadFloat(0, &v);
}

void GScr_AgentGetMoveRadius(uint32_t entref, uint32_t) { AnimatedSelf(entref); }

void GScr_AgentAttachMotion(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  const uint32_t count = Scr_GetNumParam();
  if (count != 4 && count != 5) {
    Scr_Error();
    return;
  }
  AgentMoveBlock* rec = SV_AgentMoveBlock(self);
  float a, b;
  GameEntity* target = nullptr;
  // Everything that can fail is read before the link is touched, so a refused call leaves a
  // running link as it was.
  if (!rec || !ReadFloat(0, &a) || !ReadFloat(1, &b) || !(target = Scr_GetEntityArg(2))) return;
  const uint32_t ownTag = Scr_GetConstString(3);
  // With four arguments the agent is tied to the target's tag_origin.
  const uint32_t targetTag = count == 5 ? Scr_GetConstString(4) : scr_const.tag_origin;
  AgentLink* link = &rec->special.link;
  link->posBlend = a;
  link->angleBlend = b;
  link->target = target;
  link->ownTag = ownTag;
  link->targetTag = targetTag;
  // The modes are switched after the link is filled, so they start with a complete record.
  SV_AgentSetAnimMode(self, AGENT_ANIM_LINKED);
  SV_AgentSetOrientMode(self, AGENT_ORIENT_LINKED);
}

void GScr_AgentClearPath(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (AgentMoveBlock* rec = self ? SV_AgentMoveBlock(self) : nullptr) SV_AgentClearPath(self, rec);
}

void GScr_AgentCutPath(uint32_t entref, uint32_t) {
  GameEntity* self = AnimatedSelf(entref);
  if (!self) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  const PathNode* node = Scr_GetPathNode(0);
  Path* path = AgentPath(self);
  if (!node || !path) return;
  const int32_t number = Path_NodeIndex(node);
  int found = -1;
  // The search starts at the agent's end. If the node occurs twice on the path, the one nearer the
  // agent is taken and less of the path is cut.
  for (int i = path->pointCount - 1; i >= 0 && found < 0; i--) {
    if (path->points[i].nodeNum == number) found = i;
  }
  if (found < 0) {
    Scr_Error();
    return;
  }
  // The path now begins at the node found and the points between it and the agent drop off. With
  // six points and the node at index 3, the count becomes 4 and the segment ahead takes its length
  // from point 2.
  for (int k = 0; k < 3; k++) path->currentPoint[k] = path->points[found].pos[k];
  // At the destination no point lies before it: the segment ahead is empty.
  path->currSegLength = found > 0 ? path->points[found - 1].length : 0.0f;
  path->pointCount = static_cast<int8_t>(found + 1);
  // A traverse among the points cut off no longer has a place on the path, so the whole path is
  // cleared.
  if (path->traverseIndex >= path->pointCount) Path_Clear(path);
}

void GScr_GetMaxAgents() {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  // Without active match rules the answer is 0 agents.
  Scr_AddInt(rules ? rules->agents : 0);
}
