/*
 * Finds what a player may use, shows it as the cursor hint and carries out the use once the button
 * has been held long enough. Player_UpdateCursorHint asks Player_GetUseList for candidates sorted
 * by score and writes the first one HintFor accepts into the player's hint. Player_ActivateCmd
 * reads that hint on a press and stores its entity as pendingUse; Player_UpdateActivate watches
 * the hold time and hands the entity to Player_UseEntity. A press therefore acts on the hint as
 * last updated. The scripted entries, forced hints and per-player fields share one static block,
 * s_use.
 */
#include "game/g_use.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_agent.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_turret.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr uint32_t G_DVAR_MISSILE_PICKUP_DIST = 0x8470C3B4;
constexpr uint32_t G_DVAR_MISSILE_USE_RADIUS = 0xE628A4EB;
constexpr uint32_t G_DVAR_ITEM_USE_RADIUS = 0x0E9C2024;
constexpr uint32_t G_DVAR_TURRET_USE_RADIUS = 0x24242056;
constexpr uint32_t G_DVAR_USE_HOLD_TIME = 0x9F9EE1EA;
constexpr uint32_t G_DVAR_USE_HOLD_TIME_OTHER = 0x0AAC5937;
constexpr uint32_t G_DVAR_USE_SPAWN_DELAY = 0xF5E8A269;

constexpr uint32_t G_USE_AREA_CONTENTS = 0x204000;
constexpr uint32_t G_USE_SIGHT_CONTENTS = 0x411;
constexpr float G_USE_SEARCH_HEIGHT = 96.0f;
// Cosine of about 40.5 degrees: how far off the view direction a trigger with mustFace may lie.
constexpr float G_USE_FACING_DOT = 0.76f;
// Added to a score to push an entry behind the usable ones. It has to stay far larger than
// ordinary scores, since Player_GetUseList cuts the end of the sorted list by it.
constexpr float G_UNUSABLE_SCORE = 10000.0f;
constexpr float G_PLANTED_SHIELD_RADIUS = 40.0f;
constexpr float G_STILL_MISSILE_SPEED = 100.0f;
// Has bit 0x8 on top of the use mask. With that bit alone the hint is hidden, but
// Player_ActivateCmd does not swallow the press.
constexpr uint32_t G_MOVE_NO_HINTS = 0x400C;
constexpr uint32_t G_MOVE_NO_USE = 0x4004;
constexpr uint32_t G_STATUS_USE_BLOCKED = 0x1000;
constexpr uint32_t G_MISSILE_NO_PICKUP = 0x800000;  // entity flag of a grenade that may not be taken up
constexpr int G_PLAYER_SLOTS = MAX_GAME_CLIENTS + MAX_GAME_AGENTS;

struct ForcedHint {
  uint8_t type;
  uint32_t string;
};

// Only scripted entries below scriptedCount are valid, and they are kept without gaps. players is
// indexed by entity number, forced by client number, and list is scratch space for
// Player_UpdateCursorHint.
struct UseGlobals {
  ScriptedUseEntry scripted[G_MAX_SCRIPTED_USE_ENTITIES];
  int scriptedCount;
  PlayerUseFields players[G_PLAYER_SLOTS];
  ForcedHint forced[MAX_GAME_CLIENTS];
  UseCandidate list[G_MAX_USE_CANDIDATES];
};

UseGlobals s_use;

int FindScripted(const GameEntity* entity) {
  for (int i = 0; i < s_use.scriptedCount; i++) {
    if (s_use.scripted[i].entity == entity) return i;
  }
  return -1;
}

bool IsClass(const GameEntity* e, uint32_t name) { return name && e->classname == name; }

void BoxCentre(const GameEntity* e, float* out) {
  for (int i = 0; i < 3; i++) out[i] = e->absBounds.centre[i];
}

// The player's team as sessionteam values (1 axis, 2 allies).
int32_t PlayerTeam(const GameEntity* ent) { return ent->client ? static_cast<int32_t>(ent->client->cs.csMember06) : 0; }

// Step 3b: a client never meets what is not sent to him; an agent only its own use targets,
// which the agents' brains do not name yet.
bool MaySee(const GameEntity* ent, const GameEntity* e) {
  // A set bit hides the entity from that client. Numbers from 32 up are let through first, because
  // shifting a 32-bit value that far is undefined.
  if (ent->client) return ent->s.number >= 32 || !(e->s.clientMask & (1u << ent->s.number));
  return false;
}

bool IsThrowingKnife(WeaponValue weapon) { return BG_GetWeaponClass(weapon, false) == WEAPCLASS_THROWINGKNIFE; }

// Faces that just touch count as overlapping: half sizes of 15 and 10 meet at a centre distance of
// 25, not at 26.
bool BoxesOverlap(const Bounds& a, const Bounds& b) {
  for (int i = 0; i < 3; i++) {
    if (std::fabs(a.centre[i] - b.centre[i]) > a.half[i] + b.half[i]) return false;
  }
  return true;
}

// Step 3c: a touch trigger overlapping the player's box (by stance with spawn flag 0x2).
bool TouchTriggerReached(const GameEntity* ent, const GameEntity* e, const Bounds& useBox) {
  Bounds box = useBox;
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  // Swaps the player's usual box for one standing on his origin, 30 units wide and 30 high when
  // prone or 50 when crouched. Prone wins if both flags are set.
  if ((e->spawnFlags & 0x2) && ps && (ps->moveFlags & (PMF_PRONE | PMF_DUCKED))) {
    const bool prone = (ps->moveFlags & PMF_PRONE) != 0;
    const float up = prone ? 15.0f : 25.0f;
    for (int i = 0; i < 3; i++) box.centre[i] = ent->currentOrigin[i];
    box.centre[2] += up;
    box.half[0] = box.half[1] = 15.0f;
    box.half[2] = up;
  }
  if (!BoxesOverlap(box, e->absBounds)) return false;
  SvTouchQuery query;
  for (int i = 0; i < 3; i++) query.origin[i] = box.centre[i];
  query.radius = std::max(box.half[0], box.half[1]);
  query.halfHeight = box.half[2];
  return SV_BoundsTouchEntity(&query, e);
}

float UseRadius(const GameEntity* e) {
  switch (e->s.eType) {
    case ET_ITEM:
      return (e->use.itemFlags & G_ITEM_FLAG_PLANTED_SHIELD) ? G_PLANTED_SHIELD_RADIUS
                                                             : Dvar_GetFloatByHash(G_DVAR_ITEM_USE_RADIUS);
    case ET_MISSILE: return Dvar_GetFloatByHash(G_DVAR_MISSILE_USE_RADIUS);
    case ET_TURRET: return Dvar_GetFloatByHash(G_DVAR_TURRET_USE_RADIUS);
    default: return Dvar_GetFloatByHash(G_DVAR_ITEM_USE_RADIUS);
  }
}

// Lower scores win, so a negative bonus is a head start in units of distance: a missile may be
// placed 512 worse than a plain item and still tie.
float TypeBonus(const GameEntity* e) {
  switch (e->s.eType) {
    case ET_MISSILE: return -512.0f;
    case ET_SCRIPTMOVER: return -192.0f;
    case ET_TURRET: return -128.0f;
    default: return IsClass(e, scr_const.trigger_use) ? -256.0f : 0.0f;
  }
}

// Step 5: the point the sight line of an entry ends at.
void SightPoint(GameEntity* e, float* out) {
  // The box centre is the fallback for what the cases below do not replace, such as an entity
  // whose model box cannot be had.
  BoxCentre(e, out);
  if (e->s.eType == ET_TURRET) {
    G_GetEntityTagOrigin(e, scr_const.tag_aim, out);
    return;
  }
  if ((e->s.eType == ET_ITEM || e->s.eType == ET_SCRIPTMOVER || e->s.eType == ET_VEHICLE) && e->modelIndex) {
    Bounds box;
    if (G_GetEntityModelBox(e, &box)) Vec3_Copy(box.centre, out);
    return;
  }
  // A knife linked to a body is sighted at the body's box centre, not at its own.
  if (e->s.eType == ET_MISSILE && e->tagLink && e->tagLink->parent && IsThrowingKnife(e->s.weapon)) {
    const uint8_t t = e->tagLink->parent->s.eType;
    if (t == ET_PLAYER || t == ET_CORPSE || t == ET_AGENT || t == ET_AGENT_CORPSE) BoxCentre(e->tagLink->parent, out);
  }
}

void SortList(UseCandidate* list, int count) {
  std::sort(list, list + count, [](const UseCandidate& a, const UseCandidate& b) { return a.score < b.score; });
}

}  // namespace

// Step 6 of the use list.
int Player_AddScriptedUseEntities(const GameEntity* ent, UseCandidate* list, int count) {
  for (int i = 0; i < s_use.scriptedCount && count < G_MAX_USE_CANDIDATES; i++) {
    const ScriptedUseEntry& s = s_use.scripted[i];
    if (!MaySee(ent, s.entity) || G_IsUseBlocked(ent, s.entity)) continue;
    // A named user settles it: the entry is for him alone and its team is not looked at. Otherwise
    // team 0 admits either side.
    if (s.user && s.user != ent) continue;
    if (!s.user && s.team != 0 && s.team != PlayerTeam(ent)) continue;
    // An entity the search already found keeps its computed score and is only marked; the script's
    // score counts for those it did not find.
    int at = 0;
    while (at < count && list[at].entity != s.entity) at++;
    if (at < count) {
      list[at].scripted = 1;
    } else {
      list[count++] = {s.entity, s.score, 1};
    }
  }
  return count;
}

namespace {

// Step 3 for one collected entity: false to skip it.
bool ScoreCandidate(GameEntity* ent, GameEntity* e, const float* eye, const float* forward, const Bounds& useBox,
                    int prevHintEnt, float* score) {
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  if (e->s.eType != ET_ITEM && !(e->contents & G_CONTENTS_USABLE)) return false;
  if (!MaySee(ent, e)) return false;
  float centre[3];
  BoxCentre(e, centre);
  float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
  const float dist = Vec3_Length(d);
  // At distance 0 the direction stays a zero vector instead of dividing by zero; its dot of 0 then
  // fails a mustFace test.
  if (dist > 0.0f) Vec3_Scale(d, 1.0f / dist, d);
  // Touch triggers are judged by overlap with the player's box, without a reach test or distance
  // term. Their score is the same for all: an item radius of 128 gives -256.
  if (IsClass(e, scr_const.trigger_use_touch)) {
    if (!TouchTriggerReached(ent, e, useBox)) return false;
    if (e->use.mustFace && Vec3_Dot(d, forward) < G_USE_FACING_DOT) return false;
    *score = -2.0f * Dvar_GetFloatByHash(G_DVAR_ITEM_USE_RADIUS);
    return true;
  }
  if (e->s.eType == ET_MISSILE) {
    // The missile hinted last time is spared the pickup distance, so its hint does not flicker at
    // that edge; UseRadius below still applies.
    if (e->s.number != prevHintEnt) {
      const float dx = e->currentOrigin[0] - ent->currentOrigin[0];
      const float dy = e->currentOrigin[1] - ent->currentOrigin[1];
      if (std::sqrt(dx * dx + dy * dy) > Dvar_GetFloatByHash(G_DVAR_MISSILE_PICKUP_DIST)) return false;
    }
    if (IsThrowingKnife(e->s.weapon) &&
        (!ps || !BG_CanTouchItem(&e->s, ps, false) || !Player_CanPickUpThrowingKnife(ps, e))) {
      return false;
    }
    // A missile linked to something may be taken whatever its speed; a loose one must be slower
    // than 100.
    if (!e->tagLink && Vec3_Length(e->s.pos.trDelta) >= G_STILL_MISSILE_SPEED) return false;
  }
  const bool planted = e->s.eType == ET_ITEM && (e->use.itemFlags & G_ITEM_FLAG_PLANTED_SHIELD);
  if (planted && ent->client && ent->s.number < 32 && (e->use.itemClientMask & (1u << ent->s.number))) return false;
  if (dist > UseRadius(e)) return false;
  if (planted) {
    const float yaw = e->currentAngles[1] * 0.017453292f;
    const float facing[2] = {std::cos(yaw), std::sin(yaw)};
    // d leads from the eye to the shield, so a negative product means the player stands in front
    // of it. With yaw 0, a player at lower x gets a positive d[0] and passes; one at higher x does
    // not.
    if (facing[0] * d[0] + facing[1] * d[1] < 0.0f) return false;
  }
  const float dot = Vec3_Dot(d, forward);
  if (IsClass(e, scr_const.trigger_use) && e->use.mustFace && dot < G_USE_FACING_DOT) return false;
  // Turning away costs up to 256: dot 1 gives 0, dot 0 gives 128, dot -1 gives 256. With distance
  // added, a turret dead ahead at 60 scores -68, while a trigger_use 100 away at dot 0.5 scores 64
  // - 256 + 100 = -92 and goes first.
  float s = (1.0f - (dot + 1.0f) * 0.5f) * 256.0f + TypeBonus(e);
  if (e->s.eType == ET_ITEM && (!ps || !BG_CanTouchItem(&e->s, ps, false))) s += G_UNUSABLE_SCORE;
  *score = s + dist;
  return true;
}

// The "Item" branch of the hint walk: whether the item becomes the hint.
bool ItemHint(const PlayerState* ps, const GameEntity* item, uint8_t* flag) {
  const WeaponValue w = item->s.weapon;
  if (BG_PlayerHasWeapon(ps, w)) return false;
  const uint32_t current = BG_GetWeaponInventoryType(ps->weapon, false);
  const uint32_t kind = BG_GetWeaponInventoryType(w, false);
  int primaries = 0;
  for (const WeaponValue held : ps->weapons) {
    if (BG_GetWeaponIndex(held) && BG_GetWeaponInventoryType(held, false) == WEAPINVENTORY_PRIMARY) primaries++;
  }
  const bool kindCounts = kind == WEAPINVENTORY_PRIMARY || kind == WEAPINVENTORY_ALTMODE;
  // Refused only when three things meet: the item is a primary or altmode weapon, at least two
  // primaries are held, and the weapon in hand is of neither kind. Switching to one of the held
  // primaries brings the hint back.
  if (current == WEAPINVENTORY_PRIMARY || current == WEAPINVENTORY_ALTMODE || !kindCounts || primaries < 2) {
    *flag = (item->use.itemFlags & G_ITEM_FLAG_HINT) ? 1 : 0;
    return true;
  }
  return false;
}

// Changes the player's weapons: the first slot with index 0 takes the new one. False means no slot
// was free and nothing changed.
bool AddToFreeSlot(PlayerState* ps, WeaponValue weapon) {
  for (WeaponValue& w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) {
      w = weapon;
      return true;
    }
  }
  return false;
}

struct HintResult {
  uint8_t type;
  uint32_t string;
  uint8_t flag;
  uint32_t values[2];
};

// 1: e is the hint; 0: try the next entry; -1: the walk ends without a hint.
int HintFor(GameEntity* ent, PlayerState* ps, GameEntity* e, HintResult* h) {
  *h = {};
  switch (e->s.eType) {
    case ET_GENERAL:
      // -1 and not 0: an entity without a hint of its own ends the walk, so it hides the entries
      // sorted after it.
      if (!IsClass(e, scr_const.trigger_use) && !IsClass(e, scr_const.trigger_use_touch)) return -1;
      if (e->team && e->team != PlayerTeam(ent)) return 0;
      if (e->use.allowedUser != ENTITYNUM_NONE && e->use.allowedUser != ent->s.number) return 0;
      h->type = e->use.hintType & 0x7F;
      if (!h->type) return -1;
      h->string = e->use.hintString;
      h->values[0] = e->use.hintValues[0];
      h->values[1] = e->use.hintValues[1];
      return 1;
    case ET_ITEM:
      if (!ItemHint(ps, e, &h->flag)) return 0;
      h->type = G_HINT_TYPE_WEAPON;
      return 1;
    case ET_MISSILE:
      if (BG_GetWeaponClass(e->s.weapon, false) == WEAPCLASS_GRENADE && !(e->flags & G_MISSILE_NO_PICKUP)) {
        // Merely hinting a grenade puts its weapon into a free slot, so this function is more than
        // a query. Without a free slot the walk ends.
        if (!BG_PlayerHasWeapon(ps, e->s.weapon) && !AddToFreeSlot(ps, e->s.weapon)) return -1;
        // Time left until the grenade's next think, not below 0: nextThink 5200 at time 4000
        // leaves 1200.
        ps->throwbackFuseTime = std::max(0, e->nextThink - G_GetLevel()->time);
        ps->throwbackWeapon = e->s.weapon;
      } else if (!Player_CanPickUpThrowingKnife(ps, e)) {
        return -1;
      }
      h->type = G_HINT_TYPE_WEAPON;
      return 1;
    case ET_SCRIPTMOVER: {
      h->type = e->use.hintType & 0x7F;
      if (!h->type) return -1;
      const bool forOwner = (e->use.hintType & 0x80) != 0;
      // hintOwner is an entity number plus one, so 0 names nobody and player 3 matches 4. Others
      // still get the hint type, but with string and values left at 0.
      if (!forOwner || e->use.hintOwner == ent->s.number + 1) {
        h->string = e->use.hintString;
        h->values[0] = e->use.hintValues[0];
        h->values[1] = e->use.hintValues[1];
      }
      return 1;
    }
    case ET_TURRET: {
      if (!G_CanUseTurret(e, ent)) return 0;
      h->type = G_HINT_TYPE_WEAPON;
      const TurretDef* def = G_GetTurretDef(e->s.weapon);
      // The entity's own string goes before the one from the weapon's settings. With neither the
      // string is 0, yet the turret is still hinted.
      h->string = e->use.hintString ? e->use.hintString : def && def->useHint[0] ? G_HintStringIndex(def->useHint) : 0;
      return 1;
    }
    case ET_VEHICLE:
      if (!e->vehicle || !VEH_CanPlayerUse(e, ent)) return 0;
      h->type = 1;
      h->string = static_cast<decltype(h->string)>(e->vehicle->useHintIndex);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

PlayerHint G_PlayerHint(PlayerState* ps) { return BG_PlayerHint(ps); }

void G_ClearScriptedUseEntities() {
  // The reset also covers each player's use fields and the forced hints. Old scripted entries stay
  // in memory, but a count of 0 puts them out of reach.
  s_use.scriptedCount = 0;
  std::memset(s_use.players, 0, sizeof(s_use.players));
  std::memset(s_use.forced, 0, sizeof(s_use.forced));
}

void G_AddScriptedUseEntity(GameEntity* entity, GameEntity* user, uint32_t team, float score) {
  int at = FindScripted(entity);
  if (at < 0) {
    // A full table ignores a new entity without telling the caller; one already listed is
    // overwritten in place.
    if (s_use.scriptedCount == G_MAX_SCRIPTED_USE_ENTITIES) return;
    at = s_use.scriptedCount++;
  }
  const int32_t side = team == scr_const.allies ? 2 : team == scr_const.axis ? 1 : 0;
  s_use.scripted[at] = {entity, user, score, side};
}

void G_RemoveScriptedUseEntity(GameEntity* entity) {
  const int at = FindScripted(entity);
  if (at < 0) return;
  // Moving the rest down keeps their order and leaves no gap, so an index held across a removal
  // may name another entry.
  for (int i = at + 1; i < s_use.scriptedCount; i++) s_use.scripted[i - 1] = s_use.scripted[i];
  s_use.scriptedCount--;
}

int G_GetScriptedUseCount() { return s_use.scriptedCount; }

const ScriptedUseEntry* G_GetScriptedUseEntry(int index) {
  return index >= 0 && index < s_use.scriptedCount ? &s_use.scripted[index] : nullptr;
}

PlayerUseFields* G_GetPlayerUseFields(const GameEntity* ent) {
  if (!ent || !G_HasClientOrAgent(ent) || ent->s.number >= G_PLAYER_SLOTS) return nullptr;
  return &s_use.players[ent->s.number];
}

uint8_t G_GetActiveUse(const GameEntity* ent) {
  // The state lives in the weapon fire slot if there is one, else in the entity. G_SetActiveUse
  // has to choose the same way.
  if (const WeaponFireSlot* slot = G_GetWeaponFireSlot(ent)) return slot->activeUse;
  return ent->use.activeUse;
}

void G_SetActiveUse(GameEntity* ent, uint8_t state) {
  if (WeaponFireSlot* slot = G_GetWeaponFireSlot(ent)) {
    slot->activeUse = state;
  } else {
    ent->use.activeUse = state;
  }
}

// A player may use what scripts did not block; an agent only what it was allowed to use.
bool G_IsUseBlocked(const GameEntity* ent, const GameEntity* target) {
  const uint32_t n = target->s.number;
  // Reads the other way round from the client case: an entity the agent does not remember is
  // blocked.
  if (!ent->client && ent->agent) return !SV_AgentRemembersEntity(ent, static_cast<int>(n));
  return ent->client && n < MAX_GENTITIES && (ent->client->useBlockMask[n / 32] & (1u << (n % 32)));
}

void G_SetUseBlocked(GameClient* client, int entityNum, bool blocked) {
  if (entityNum < 0 || entityNum >= MAX_GENTITIES) return;
  // One bit per entity, 32 to a word: entity 70 is bit 6 of word 2.
  const uint32_t bit = 1u << (entityNum % 32);
  uint32_t& word = client->useBlockMask[entityNum / 32];
  word = blocked ? word | bit : word & ~bit;
}

void G_ForgetUseBlocks(int entityNum) {
  // Blocks go by number, so without this a new entity given the same number would inherit them.
  for (int i = 0; i < MAX_GAME_CLIENTS; i++) G_SetUseBlocked(G_GetClient(i), entityNum, false);
}

void G_SetForcedHint(int clientNum, uint8_t type, uint32_t string) {
  if (clientNum >= 0 && clientNum < MAX_GAME_CLIENTS) s_use.forced[clientNum] = {type, string};
}

bool Player_CanPickUpThrowingKnife(const PlayerState* ps, const GameEntity* missile) {
  const WeaponValue w = missile->s.weapon;
  // The player must already hold this knife weapon and have room for more; a knife never brings a
  // new weapon.
  return IsThrowingKnife(w) && BG_PlayerHasWeapon(ps, w) && BG_PlayerHasAmmoRoom(ps, w, false);
}

int Player_GetUseList(GameEntity* ent, UseCandidate* list, int prevHintEnt) {
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) return 0;
  float eye[3], forward[3], right[3], up[3];
  G_GetPlayerViewOrigin(ps, eye);
  G_GetPlayerViewDirections(ent, forward, right, up);
  // The box has to reach as far as the largest UseRadius, or entities within reach would not be
  // collected at all.
  const float r = std::max({192.0f, Dvar_GetFloatByHash(G_DVAR_MISSILE_USE_RADIUS),
                            Dvar_GetFloatByHash(G_DVAR_ITEM_USE_RADIUS), Dvar_GetFloatByHash(G_DVAR_TURRET_USE_RADIUS),
                            40.0f});
  const Bounds search = {{eye[0], eye[1], eye[2]}, {r, r, G_USE_SEARCH_HEIGHT}};
  Bounds useBox = ent->box;
  for (int i = 0; i < 3; i++) useBox.centre[i] += ent->currentOrigin[i];
  static uint16_t touched[G_MAX_USE_CANDIDATES];
  const int n = CM_AreaEntities(&search, touched, G_MAX_USE_CANDIDATES, G_USE_AREA_CONTENTS);
  GameEntity* ents = G_GetEntities();
  int count = 0;
  for (int i = 0; i < n; i++) {
    GameEntity* e = &ents[touched[i]];
    if (e == ent || !e->inUse || G_IsUseBlocked(ent, e)) continue;
    float score;
    if (ScoreCandidate(ent, e, eye, forward, useBox, prevHintEnt, &score)) list[count++] = {e, score, 0};
  }
  // Sorted before the sight tests, so items that can't be taken gather at the end and are cut
  // without costing a trace.
  SortList(list, count);
  while (count > 0 && list[count - 1].entity->s.eType == ET_ITEM && list[count - 1].score >= G_UNUSABLE_SCORE) count--;
  int failures = 0;
  for (int i = 0; i < count; i++) {
    GameEntity* e = list[i].entity;
    if (IsClass(e, scr_const.trigger_use_touch)) continue;
    float point[3];
    SightPoint(e, point);
    if (!G_PointTracePassed(eye, point, e->s.number, ent->s.number, G_USE_SIGHT_CONTENTS, nullptr)) {
      // An unseen entry is not removed; the second sort moves it to the end, where the returned
      // count - failures leaves it out. This holds while the other scores stay below the penalised
      // ones.
      list[i].score += G_UNUSABLE_SCORE;
      failures++;
    }
  }
  // Added after the traces, so entries that only the scripts supply need no line of sight.
  count = Player_AddScriptedUseEntities(ent, list, count);
  SortList(list, count);
  return count - failures;
}

void Player_UpdateCursorHint(GameEntity* ent) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) return;
  PlayerHint hint = G_PlayerHint(ps);
  // Type 0 means no hint and is set before the early returns, so none of them leaves an old hint
  // showing. hint.entity is left alone because the search below still needs the last one.
  hint.type = 0;
  hint.flag = 0;
  // While no grenade is being thrown back, the earlier offer is cleared; HintFor fills it in again
  // if a grenade is still the hint.
  if (ps->throwbackEntity == ENTITYNUM_NONE) {
    ps->throwbackFuseTime = 0;
    ps->throwbackWeapon = 0;
  }
  if (ent->health < 1 || (ent->client && (ent->client->clientFlags & G_USE_CONTROL_NO_USE)) ||
      (ps->statusFlags & G_STATUS_NO_HINTS)) {
    return;
  }
  if (G_GetActiveUse(ent) != 0) {
    GameEntity* turret = ps->usedEntityNum >= 0 && ps->usedEntityNum < ENTITYNUM_WORLD ? &G_GetEntities()[ps->usedEntityNum]
                                                                                      : nullptr;
    const TurretDef* def = turret ? G_GetTurretDef(turret->s.weapon) : nullptr;
    // During a use the drop hint is the only one offered; a weapon without a settings row or with
    // a blank drop hint shows none.
    if ((static_cast<uint32_t>(ps->eFlags) & 0x3800) && def && def->dropHint[0]) {
      hint.entity = static_cast<int16_t>(turret->s.number);
      hint.itemValue = 0;
      hint.type = G_HINT_TYPE_WEAPON;
      hint.flag = 0;
      hint.string = static_cast<uint32_t>(G_HintStringIndex(def->dropHint));
    }
    return;
  }
  const uint32_t state = ps->hands[0].weaponState;
  if ((ps->moveFlags & G_MOVE_NO_HINTS) || (state >= 17 && state <= 23)) return;
  if (ps->statusFlags & G_STATUS_USE_BLOCKED) {
    hint.entity = ENTITYNUM_NONE;
    return;
  }
  if (!ent->client) return;  // agents use nothing until their brains name use targets
  if (ent->client->clientFlags & G_USE_CONTROL_NO_TURRET) return;
  // A forced hint replaces the whole search and names no entity, so a press finds nothing to use
  // behind it.
  if (ent->s.number < MAX_GAME_CLIENTS && s_use.forced[ent->s.number].type) {
    const ForcedHint& f = s_use.forced[ent->s.number];
    hint.type = f.type;
    hint.string = f.string;
    hint.entity = ENTITYNUM_NONE;
    hint.value0 = hint.value1 = 0;
    hint.itemValue = 0;
    hint.flag = 0;
    return;
  }
  const int n = Player_GetUseList(ent, s_use.list, hint.entity);
  for (int i = 0; i < n; i++) {
    GameEntity* e = s_use.list[i].entity;
    HintResult h;
    const int r = HintFor(ent, ps, e, &h);
    if (r == 0) continue;
    if (r < 0) {
      hint.entity = ENTITYNUM_NONE;
      hint.itemValue = 0;
      return;
    }
    hint.entity = static_cast<int16_t>(e->s.number);
    e->flags |= G_ENTITY_FLAG_HINTED;
    hint.type = h.type;
    hint.string = h.string;
    hint.flag = h.flag;
    hint.itemValue = e->s.eType == ET_ITEM ? e->item[0].stock : 0;
    hint.value0 = h.values[0];
    hint.value1 = h.values[1];
    return;
  }
}

// True means the press has been dealt with, even if nothing was chosen, and keeps
// Player_UpdateActivate from taking it as a reload.
bool Player_ActivateCmd(GameEntity* ent) {
  if (!Scr_IsSystemActive()) return false;
  PlayerUseFields* f = G_GetPlayerUseFields(ent);
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!f || !ps) return false;
  // Dropped first, so a press that finds nothing cannot go on with an older use.
  EntHandle_SetEnt(&f->pendingUse, nullptr);
  if (GameEntity* vehicle = VEH_GetUsableVehicle(ent)) {
    Player_UseEntity(ent, vehicle, &f->pendingUse);
    return true;
  }
  if (G_GetActiveUse(ent) != 0) {
    const uint32_t flags = static_cast<uint32_t>(ps->eFlags);
    // A remote turret keeps its state, but the press still counts as handled.
    if (!(flags & EF_TURRET_REMOTE)) G_SetActiveUse(ent, (flags & 0x3800) ? 2 : 0);
    return true;
  }
  const uint32_t state = ps->hands[0].weaponState;
  if ((ps->moveFlags & G_MOVE_NO_USE) || (state >= 17 && state <= 23) || (state >= 36 && state <= 39)) return true;
  PlayerHint hint = G_PlayerHint(ps);
  if (hint.type == 0 || hint.entity < 0 || hint.entity >= ENTITYNUM_WORLD) return false;
  GameEntity* target = &G_GetEntities()[hint.entity];
  // A hinted grenade is not taken up by holding use; false leaves the press free for a reload.
  if (target->s.eType == ET_MISSILE && !IsThrowingKnife(target->s.weapon)) return false;
  EntHandle_SetEnt(&f->pendingUse, target);
  f->useStartTime = G_GetLevel()->time;
  return true;
}

void Player_UseEntity(GameEntity* ent, GameEntity* target, EntHandle* pendingUse) {
  const uint8_t type = target->s.eType;
  if (type == ET_ITEM || type == ET_MISSILE) {
    if (Scr_IsSystemActive()) {
      Scr_PushEntity(ent);
      Scr_NotifyEntity(target, scr_const.touch, 1);
    }
    G_SetActiveUse(target, 1);
    // The modulo keeps handlerId inside the handler table. Without a touch handler the target is
    // only marked and notified.
    if (auto touch = G_GetEntityHandlers()[target->handlerId % ENTITY_HANDLER_COUNT].touch) touch(target, ent, 0);
  } else if (type == ET_TURRET && !G_CanUseTurret(target, ent)) {
    // It was taken, or left the player's reach, between the hint and the use.
  } else {
    if (Scr_IsSystemActive()) {
      Scr_PushEntity(ent);
      Scr_NotifyEntity(target, scr_const.trigger, 1);
    }
    if (auto use = G_GetEntityHandlers()[target->handlerId % ENTITY_HANDLER_COUNT].use) use(target, ent, ent);
  }
  // Cleared on every path, the refused turret included, so a button still held does not use the
  // target again.
  EntHandle_SetEnt(pendingUse, nullptr);
}

void Player_UpdateActivate(GameEntity* ent) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  PlayerUseFields* f = G_GetPlayerUseFields(ent);
  if (!ps || !f) return;
  if (GameClient* c = ent->client) {
    // Agents have no client, so their button fields are used as they stand.
    f->buttons = c->buttons;
    f->oldButtons = c->oldButtons;
    f->pressedButtons = c->buttonsPressed;
    f->useButtonsTaken = c->fireButtonLatch;
  }
  const bool released = (f->oldButtons & G_USE_RELOAD_BUTTON) && !(f->buttons & G_USE_RELOAD_BUTTON);
  ps->weapFlags &= ~G_WEAPFLAG_USE_RELOAD;
  if (ent->client && (ent->client->clientFlags & G_USE_CONTROL_NO_USE)) {
    if (released) ps->weapFlags |= G_WEAPFLAG_USE_RELOAD;
    EntHandle_SetEnt(&f->pendingUse, nullptr);
    f->useButtonsTaken = 1;
  } else if (EntHandle_GetEnt(&f->pendingUse) && released) {
    ps->weapFlags |= G_WEAPFLAG_USE_RELOAD;
  } else {
    // Has to run before pendingUse is read below, since it sets or clears it.
    const bool started = (f->pressedButtons & G_USE_BUTTONS) && Player_ActivateCmd(ent);
    GameEntity* pending = EntHandle_GetEnt(&f->pendingUse);
    if (!pending && !started) {
      if (f->pressedButtons & G_USE_RELOAD_BUTTON) ps->weapFlags |= G_WEAPFLAG_USE_RELOAD;
    } else {
      if ((f->buttons & G_USE_BUTTONS) && Scr_IsSystemActive() && pending) {
        const int32_t now = G_GetLevel()->time;
        const int hold = Dvar_GetIntByHash((f->buttons & G_USE_RELOAD_BUTTON) ? G_DVAR_USE_HOLD_TIME
                                                                              : G_DVAR_USE_HOLD_TIME_OTHER);
        // Both delays must have passed. With a hold time of 250, a press at 1000 is carried out on
        // the first update at 1250 or later.
        if (now - f->spawnTime >= Dvar_GetIntByHash(G_DVAR_USE_SPAWN_DELAY) && now - f->useStartTime >= hold) {
          Player_UseEntity(ent, pending, &f->pendingUse);
        }
      }
      f->useButtonsTaken = 1;
    }
  }
  // The flag was only copied from the client above, so without this the value set here would not
  // reach him.
  if (ent->client) ent->client->fireButtonLatch = f->useButtonsTaken;
}
