// Match, team, use-trigger, mark and corpse builtins. Most check their arguments, change one
// field and return; a refused call changes nothing.
#include "game/script/gsc_match.h"

#include <cstdio>
#include <cstring>

#include "ai/bot/bot_map.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_agent_query.h"
#include "anim/anim_class.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "client/cl_controller.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/memory/mem_heap.h"
#include "core/text/q_string.h"
#include "game/g_corpse.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptmover.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "online/party/playlist.h"
#include "online/platform/live_migration.h"
#include "script/scr_animtree.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "sound/snd_doppler.h"

namespace {

// Each array holds one entry per team, indexed by the number GScr_TeamArg returns. The builtins
// below change this state, and the accessors after them show it to the rest of the game.
struct MatchGlobals {
  GameTeamStates teams;
};
MatchGlobals s_match;

// In the order of their values 1..11.
constexpr const char* kMoverKinds[] = {"helicopter", "airstrike", "explosive", "fast explosive",
                                       "large explosive", "rocket", "rocket_corpse", "turret",
                                       "javelin", "missile", "third_person"};

// "none", "axis" or "allies"; -1 after the script error for any other text.
int GScr_TeamArg(uint32_t index) {
  // Only these three names match. Spectator is refused, which keeps the result within the arrays
  // of GameTeamStates.
  const uint32_t name = Scr_GetConstString(index);
  if (name == scr_const.none) return 0;
  if (name == scr_const.axis) return TEAM_AXIS;
  if (name == scr_const.allies) return TEAM_ALLIES;
  Scr_Error();
  return -1;
}

void GScr_PushConstant(int32_t value) { Scr_AddInt(value); }

// A self with a client or an agent record; null after the script error.
GameEntity* GScr_ClientOrAgentSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent && !G_HasClientOrAgent(ent)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

bool G_IsUseTrigger(const GameEntity* ent) {
  return ent->classname == scr_const.trigger_use || ent->classname == scr_const.trigger_use_touch;
}

// The use trigger argument; null after the script error.
GameEntity* GScr_UseTriggerArg(uint32_t index) {
  GameEntity* trigger = Scr_GetEntityArg(index);
  if (trigger && G_IsUseTrigger(trigger)) return trigger;
  Scr_Error();
  return nullptr;
}

uint16_t G_ClientOrAgentNumber(const GameEntity* ent) {
  // The number is cut to its low byte before it is widened, so a client number of -1 would become
  // 255 and not 65535. Claim and release both go through here, which makes their comparisons with
  // allowedUser agree.
  return static_cast<uint16_t>(static_cast<uint8_t>(G_GetClientOrAgentState(ent)->clientNum));
}

// The flag word a mark lives in: the player state's for players and agents, the entity
// state's for script movers; null after the script error for any other self, and for a self
// whose script model animation is locked.
int32_t* G_MarkFlagsOf(GameEntity* ent, bool enabling) {
  if (ent->flags & G_SCRIPT_MODEL_ANIM_LOCKED) {
    Scr_Error();
    return nullptr;
  }
  // A player is known by its client, whatever type its entity has while it spectates.
  if (PlayerState* ps = G_GetClientOrAgentState(ent)) return &ps->eFlags;
  if (ent->s.eType == ET_SCRIPTMOVER) {
    if (!enabling) return &ent->s.eFlags;
    const GameEntity* player = Scr_GetEntityArg(0);
    if (player && player->client && player->s.number < MAX_GAME_CLIENTS) {
      // The player's number goes into the mover's entity state, so the mover carries it alongside
      // the mark. An argument with no client, or numbered at or past MAX_GAME_CLIENTS, falls
      // through to the error with the mover untouched.
      ent->s.otherEntityNum = static_cast<int16_t>(player->s.number);
      return &ent->s.eFlags;
    }
  }
  Scr_Error();
  return nullptr;
}

void GScr_EnableMark(uint32_t entref, uint32_t bit) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  int32_t* flags = ent ? G_MarkFlagsOf(ent, true) : nullptr;
  if (!flags) return;
  *flags |= static_cast<int32_t>(bit);
  if (!SV_BotFlagEntity(ent)) Scr_Error();
}

void GScr_DisableMark(uint32_t entref, uint32_t bit) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  int32_t* flags = ent ? G_MarkFlagsOf(ent, false) : nullptr;
  if (!flags) return;
  *flags &= ~static_cast<int32_t>(bit);
  // Both marks share one registration with the bots, dropped only when neither bit is left. With A
  // and B set the bits are 0x1400000; clearing A leaves 0x1000000, so the entity stays registered
  // until B goes too.
  if (!(*flags & static_cast<int32_t>(G_ENTITY_MARK_A | G_ENTITY_MARK_B))) SV_BotUnflagEntity(ent);
}

bool G_IsCorpseType(const GameEntity* ent) { return ent->s.eType == ET_CORPSE || ent->s.eType == ET_AGENT_CORPSE; }

// The corpse slot of a corpse self; null after the script error for anything else.
CorpseInfo* GScr_CorpseSelf(uint32_t entref, GameEntity** out) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  CorpseInfo* slot = nullptr;
  if (G_IsCorpseType(ent)) {
    slot = ent->s.eType == ET_CORPSE ? G_GetPlayerCorpseInfo(G_GetPlayerCorpseSlot(ent))
                                     : G_GetAgentCorpseInfo(G_GetAgentCorpseSlot(ent));
  }
  // The slot has to name this entity back. A lookup that lands on another body's slot fails here,
  // so callers get only a slot that belongs to self.
  if (!slot || slot->entnum != ent->s.number) {
    Scr_Error();
    return nullptr;
  }
  *out = ent;
  return slot;
}

// Interpolation becomes a stationary form and gravity keeps a gravity form; any other type turns
// into TR_LINEAR_12.
TrajectoryType G_ScriptControlledType(TrajectoryType type) {
  if (type == TR_INTERPOLATE) return TR_STATIONARY_14;
  if (type == TR_GRAVITY) return TR_GRAVITY_13;
  return TR_LINEAR_12;
}

bool GScr_PublicPlaylist(int* index) {
  // A false result leaves the caller's index as it was, so callers start it at 0. The dvar holds a
  // playlist number, which has to be turned into an index for the first active controller.
  if (!Live_IsPublicOnlineMatch()) return false;
  *index = Playlist_GetIndexFromNumber(CL_GetFirstActiveControllerIndex(), Dvar_GetIntByHash(G_DVAR_PLAYLIST));
  return true;
}

}  // namespace

void G_ClearTeamStates() { s_match.teams = {}; }

const GameTeamStates* G_GetTeamStates() { return &s_match.teams; }

// Reads four bytes, one for each team entry, and turns any nonzero value into 1. Levels and marks
// aren't part of the restore and keep what they hold.
void G_RestoreTeamSpectateAll(const uint8_t* flags) {
  for (int i = 0; i < G_TEAM_STATE_COUNT; i++) s_match.teams.spectateAll[i] = flags[i] != 0;
}

bool G_TeamSpectatesAll(int team) { return team >= 0 && team < G_TEAM_STATE_COUNT && s_match.teams.spectateAll[team]; }

void GScr_SetDopplerPreset() {
  const uint32_t count = Scr_GetNumParam();
  if (count > 1) {
    Scr_Error();
    return;
  }
  SND_SetDopplerPreset(count ? Scr_GetString(0) : nullptr);
}

// Answers 0, with no script error, for an argument that isn't an entity. The value's type is
// tested before its reference is read, and the class and entity number before the entity array is
// indexed.
void GScr_IsAgentEntity() {
  bool agent = false;
  if (Scr_GetType(0) == VAR_POINTER && Scr_GetObjectType(0) == VAR_ENTITY) {
    const ScriptEntityRef ref = ScriptEntityRef::FromWord(Scr_GetEntityRef(0));
    agent = ref.classNum == 0 && ref.entnum < MAX_GENTITIES && SV_IsAgent(&G_GetEntities()[ref.entnum]);
  }
  Scr_AddInt(agent ? 1 : 0);
}

void GScr_SetMapCenter() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  float centre[3];
  Scr_GetVector(0, centre);
  SV_SetMapCenter(centre);
}

void GScr_SetGameEndTime() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  SV_SetGameEndTime(Scr_GetInt(0));
}

void GScr_SetTeamSpectateAll() {
  const int team = GScr_TeamArg(0);
  const int32_t on = Scr_GetInt(1);
  if (team >= 0) s_match.teams.spectateAll[team] = on != 0;
}

void GScr_GetTeamSpectateAll() {
  const int team = GScr_TeamArg(0);
  if (team >= 0) Scr_AddInt(s_match.teams.spectateAll[team]);
}

void GScr_SetTeamLevel() {
  const int team = GScr_TeamArg(0);
  const int32_t level = Scr_GetInt(1);
  if (team < 0) return;
  // Both bounds are allowed: -3 and 3 are stored, while 4 raises the error and the old level
  // stays.
  if (level < G_TEAM_LEVEL_MIN || level > G_TEAM_LEVEL_MAX) {
    Scr_Error();
    return;
  }
  s_match.teams.level[team] = level;
}

void GScr_GetTeamLevel() {
  const int team = GScr_TeamArg(0);
  if (team >= 0) Scr_AddInt(s_match.teams.level[team]);
}

void GScr_MarkTeam() {
  const int team = GScr_TeamArg(0);
  if (team >= 0) s_match.teams.mark[team] = 1;
}

void GScr_UnmarkTeam() {
  const int team = GScr_TeamArg(0);
  if (team >= 0) s_match.teams.mark[team] = 0;
}

void GScr_IsTeamMarked() {
  const int team = GScr_TeamArg(0);
  if (team >= 0) Scr_AddInt(s_match.teams.mark[team]);
}

void GScr_TeamLevelMin() { GScr_PushConstant(G_TEAM_LEVEL_MIN); }
void GScr_TeamLevelMax() { GScr_PushConstant(G_TEAM_LEVEL_MAX); }
void GScr_TeamLevel0() { GScr_PushConstant(0); }
void GScr_TeamLevel2() { GScr_PushConstant(2); }
void GScr_TeamLevel3() { GScr_PushConstant(3); }
void GScr_MatchZero() { GScr_PushConstant(0); }
void GScr_MatchTwo() { GScr_PushConstant(2); }

void GScr_DisbandPartyAfterRound() { CmdBuf_AddText(0, "xpartydisbandafterround\n"); }

// Argument 0 is the point and argument 1 the entity that pings. A bot with a client gets both the
// alert and the event, an agent without a client only the alert, and an entity that is neither AI
// nor client ends in the script error.
void GScr_PortableRadarPing() {
  float point[3];
  Scr_GetVector(0, point);
  GameEntity* ent = Scr_GetEntityArg(1);
  if (!ent) return;
  const bool ai = SV_IsBotOrAgent(ent);
  if (ai) SV_BotAlertAtPoint(ent, point, G_RADAR_PING_RADIUS, G_RADAR_PING_VALUE);
  if (ent->client) {
    GameEntity* ev = G_SpawnEventEntityAt(point, EV_PORTABLE_RADAR_PING);
    // Every bit is set but the pinging player's own; for entity 3 the mask is 0xFFFFFFF7.
    ev->s.clientMask = ~(1u << ent->s.number);
    return;
  }
  if (!ai) Scr_Error();
}

void GScr_GetPlaylistVersion() { Scr_AddInt(Playlist_GetVersion()); }

void GScr_GetPlaylistIndex() {
  int index = 0;
  Scr_AddInt(GScr_PublicPlaylist(&index) ? index : 0);
}

void GScr_GetPlaylistName() {
  // The name starts empty and stays so when there is no public match or no record, and a string is
  // pushed in each case. A longer name is cut to 31 characters.
  char name[G_PLAYLIST_NAME_CHARS + 1] = "";
  int index = 0;
  if (GScr_PublicPlaylist(&index)) {
    const PlaylistRecord* record = Playlist_GetRecord(CL_GetFirstActiveControllerIndex(), index);
    if (record) std::snprintf(name, sizeof(name), "%s", Playlist_GetRecordName(record));
  }
  Scr_AddString(name);
}

void GScr_GetLocalTimeString() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int32_t f[9];
  Com_LocalTime(0, f);
  // Room for any field values; the text kept is at most 31 characters.
  char text[96];
  // Taking the remainder twice keeps the table indexes in range even for a negative field: weekday
  // -1 gives (-1 + 7) % 7 = 6, "Sat". With a four-digit year the text is 25 characters, newline
  // included, so the cut below leaves it whole.
  std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(f[6] % 7 + 7) % 7],
                kMonths[(f[4] % 12 + 12) % 12], f[3], f[2], f[1], f[0], 1900 + f[5]);
  text[G_LOCAL_TIME_STRING_SIZE - 1] = '\0';
  Scr_AddString(text);
}

// Self takes the trigger only when it is free or already its own, so a repeated claim changes
// nothing. A trigger held by another is left as it is, with no script error.
void GScr_ClaimUseTrigger(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_ClientOrAgentSelf(entref);
  GameEntity* trigger = ent ? GScr_UseTriggerArg(0) : nullptr;
  if (!trigger) return;
  const uint16_t self = G_ClientOrAgentNumber(ent);
  if (trigger->use.allowedUser == ENTITYNUM_NONE || trigger->use.allowedUser == self) trigger->use.allowedUser = self;
}

void GScr_ReleaseUseTrigger(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_ClientOrAgentSelf(entref);
  GameEntity* trigger = ent ? GScr_UseTriggerArg(0) : nullptr;
  // Only the holder can free it; a release by another player or agent does nothing and raises no
  // error.
  if (trigger && trigger->use.allowedUser == G_ClientOrAgentNumber(ent)) trigger->use.allowedUser = ENTITYNUM_NONE;
}

// Self is the trigger here, not the player, and the hold is cleared whoever has it.
void GScr_ResetUseTriggerUser(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!G_IsUseTrigger(ent)) {
    Scr_Error();
    return;
  }
  ent->use.allowedUser = ENTITYNUM_NONE;
}

void GScr_SetScriptMoverKind(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // Zero stands for no match, which is why kinds count from 1: "Rocket" matches entry 5, case
  // ignored, and gives kind 6. The name, the entity type and the lock are all tested before the
  // one store.
  uint32_t kind = 0;
  for (uint32_t i = 0; name && i < sizeof(kMoverKinds) / sizeof(kMoverKinds[0]); i++) {
    if (!I_stricmp(name, kMoverKinds[i])) {
      kind = i + 1;
      break;
    }
  }
  if (!kind || ent->s.eType != ET_SCRIPTMOVER || (ent->flags & G_SCRIPT_MODEL_ANIM_LOCKED)) {
    Scr_Error();
    return;
  }
  ent->s.typeData[MOVER_TD_KIND] = kind;
}

void GScr_EnableEntityMarkA(uint32_t entref, uint32_t) { GScr_EnableMark(entref, G_ENTITY_MARK_A); }
void GScr_DisableEntityMarkA(uint32_t entref, uint32_t) { GScr_DisableMark(entref, G_ENTITY_MARK_A); }
void GScr_EnableEntityMarkB(uint32_t entref, uint32_t) { GScr_EnableMark(entref, G_ENTITY_MARK_B); }
void GScr_DisableEntityMarkB(uint32_t entref, uint32_t) { GScr_DisableMark(entref, G_ENTITY_MARK_B); }

// A self that is no corpse is refused before any slot is read: slot lookups answer 0 for an
// entity without one, and slot 0 belongs to another body.
void GScr_SetCorpseScriptMotion(uint32_t entref, uint32_t) {
  GameEntity* ent = nullptr;
  CorpseInfo* slot = GScr_CorpseSelf(entref, &ent);
  if (!slot) return;
  if (ent->tagLink) return;
  // With noFall clear only the two trajectory types change; base, delta and start time stay as
  // they were.
  if (!slot->noFall) {
    ent->s.pos.trType = G_ScriptControlledType(ent->s.pos.trType);
    ent->s.apos.trType = G_ScriptControlledType(ent->s.apos.trType);
    return;
  }
  slot->falling = 1;
  slot->noFall = 1;
  // The position path starts again from the current origin at the current level time with no
  // velocity. Base and time change together, since a gravity path is reckoned from its start time.
  // The angles are left alone.
  Trajectory& tr = ent->s.pos;
  tr.trType = TR_GRAVITY;
  tr.trTime = G_GetLevel()->time;
  tr.trDuration = 0;
  for (int i = 0; i < 3; i++) {
    tr.trBase[i] = ent->currentOrigin[i];
    tr.trDelta[i] = 0.0f;
  }
}

void GScr_GetCorpseAnim(uint32_t entref, uint32_t) {
  GameEntity* ent = nullptr;
  CorpseInfo* slot = GScr_CorpseSelf(entref, &ent);
  if (!slot) return;
  // The lookups take an entity state, so the slot's animation word goes into a copy and the entity
  // itself stays unchanged.
  EntityState probe = ent->s;
  probe.animWord = slot->animWord;
  int anim = -1;
  // An agent corpse whose word has the class bit gets its index from the animation class; any
  // other corpse gets the legs animation with bit 0x800 cleared, so 0x805 gives 5.
  if (ent->s.eType == ET_AGENT_CORPSE && (slot->animWord & ANIM_WORD_CLASS_ENTITY)) {
    anim = BG_GetAnimClassAnim(&probe);
  } else {
    anim = static_cast<int>(BG_GetEntityLegsAnim(&ent->s) & ~0x800u);
  }
  const XAnimSet* anims = BG_GetAnimSetForEntity(&probe);
  if (anim < 0 || !anims) {
    Scr_Error();
    return;
  }
  // Tree index and animation share one word, the tree in the upper 16 bits: tree 2 with animation
  // 5 packs to 0x20005.
  Scr_AddAnim((Scr_FindAnimTreeIndex(anims, 1) << 16) | static_cast<uint32_t>(anim));
}

void GScr_PlayerConstant255(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // The entity type is tested rather than the client, so a client whose entity has another type at
  // the moment is refused.
  if (ent->s.eType != ET_PLAYER) {
    Scr_Error();
    return;
  }
  Scr_AddInt(255);
}
