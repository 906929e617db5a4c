/*
 * Finds where riot shields sit on players, agents and planted script movers, and turns that into
 * blast protection, surface normals and damage visibility. The transform queries first gather the
 * candidate tags and then choose one by distance or by facing; the facing dot and block fraction
 * build on the nearest one. G_UpdateShieldModels compares the carried weapons with the last
 * recorded state in s_shields, and on a change moves stuck missiles first, then swaps the models
 * and the record. Planting drops the weapon as an item, marks the target as a planted shield and
 * hands the missiles over to it.
 */
#include "game/g_riotshield.h"

#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_damage_visibility.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/text/q_string.h"
#include "game/g_combat.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_model.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

namespace {

// Filled from index 0 up to count, with at most one tag per slot, so the array can't overrun.
// Entries past count are left unset.
struct ShieldCandidates {
  uint32_t tags[G_RIOT_SHIELD_SLOTS];
  int count;
};

// The tags a shield of the entity may sit at, in slot order: an agent's or a player's present
// slots, or the one tag of a planted shield. Tags the model lacks are left out.
void GatherShieldTags(GameEntity* ent, ShieldCandidates* out) {
  // An entity that is no agent, planted shield or client leaves with count 0, which makes the
  // queries below report failure.
  out->count = 0;
  const uint8_t* present = nullptr;
  if (ent->agent) {
    present = ent->agent->riotShieldPresent;
  } else if (G_IsDeployedRiotShield(ent)) {
    if (G_GetEntityTagMatrix(ent, scr_const.tag_weapon)) out->tags[out->count++] = scr_const.tag_weapon;
    return;
  } else if (ent->client) {
    present = ent->client->riotShieldPresent;
  }
  if (!present) return;
  for (int slot = 0; slot < G_RIOT_SHIELD_SLOTS; slot++) {
    const uint32_t tag = G_GetRiotShieldTag(slot);
    if (present[slot] && G_GetEntityTagMatrix(ent, tag)) out->tags[out->count++] = tag;
  }
}

// Re-links one missile child to a new parent and tag, keeping its offset.
void RelinkMissile(GameEntity* child, GameEntity* parent, uint32_t tag) {
  // Offset and angles are copied out before the unlink, because the new link is built from them
  // once the old one is gone.
  const TagLink* link = child->tagLink;
  float origin[3];
  float angles[3];
  Vec3_Copy(link->origin, origin);
  Math_AxisToAngles(link->axis, angles);
  G_EntityUnlink(child);
  G_EntityLinkToWithOffset(child, parent, tag, origin, angles);
  // This toggles the bit instead of setting it, so its value differs after each relink and returns
  // after two.
  child->s.eFlags ^= 0x2;
}

// Every missile child of `from` linked at `fromTag` goes to `to` at `toTag`. The next child is
// read before the current one leaves the list.
void MoveMissiles(GameEntity* from, uint32_t fromTag, GameEntity* to, uint32_t toTag) {
  GameEntity* child = from->firstChild;
  while (child) {
    GameEntity* next = child->tagLink ? child->tagLink->nextSibling : nullptr;
    if (child->s.eType == ET_MISSILE && child->tagLink && child->tagLink->tag == fromTag) {
      RelinkMissile(child, to, toTag);
    }
    child = next;
  }
}

}  // namespace

// On a tie the lower slot wins, since only a strictly smaller distance replaces the best. With no
// usable tag it returns false and never writes out.
bool G_GetNearestRiotShieldTransform(GameEntity* ent, const float* point, Mat43 out) {
  ShieldCandidates c;
  GatherShieldTags(ent, &c);
  int best = -1;
  float bestSq = 0.0f;
  for (int i = 0; i < c.count; i++) {
    float origin[3];
    if (!G_GetEntityTagOrigin(ent, c.tags[i], origin)) continue;
    const float sq = Vec3_DistanceSquared(origin, point);
    if (best < 0 || sq < bestSq) {
      best = i;
      bestSq = sq;
    }
  }
  return best >= 0 && G_GetEntityTagTransform(ent, c.tags[best], out);
}

// Picks the shield whose first axis points most against the direction, by the lowest dot product.
// For direction (1,0,0) and shield axes (-1,0,0) and (1,0,0) the dots are -1 and 1, so the first
// is taken. The matrix is copied out whenever a better one turns up, so out is untouched only when
// the result is false.
bool G_GetFacingRiotShieldTransform(GameEntity* ent, const float* direction, Mat43 out) {
  ShieldCandidates c;
  GatherShieldTags(ent, &c);
  float dir[3];
  Vec3_Copy(direction, dir);
  Math_NormalizeVec3(dir);
  int best = -1;
  float bestDot = 0.0f;
  for (int i = 0; i < c.count; i++) {
    Mat43 t;
    if (!G_GetEntityTagTransform(ent, c.tags[i], t)) continue;
    const float dot = Vec3_Dot(t[0], dir);
    if (best < 0 || dot < bestDot) {
      best = i;
      bestDot = dot;
      std::memcpy(out, t, sizeof(Mat43));
    }
  }
  return best >= 0;
}

float G_GetRiotShieldFacingDot(GameEntity* ent, const float* point) {
  Mat43 t;
  // -1 reads as a point straight behind the shield, so an entity without any shield tag ends up
  // with a block fraction of 0.
  if (!G_GetNearestRiotShieldTransform(ent, point, t)) return -1.0f;
  float d[3];
  Vec3_Sub(point, t[3], d);
  Math_NormalizeVec3(d);
  return Vec3_Dot(t[0], d);
}

float G_GetRiotShieldBlockFraction(GameEntity* ent, const float* point) {
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps || !(ps->statusFlags & G_STATUS_RIOT_SHIELD_UP)) return 0.0f;
  const float c = G_GetRiotShieldFacingDot(ent, point);
  // The limits are cosines of about 30, 60 and 90 degrees off the shield's axis. A point 45
  // degrees off gives 0.707 and so 0.85; one exactly side-on gives 0 and no protection.
  if (c > 0.866f) return 0.9f;
  if (c > 0.5f) return 0.85f;
  if (c > 0.0f) return 0.65f;
  return 0.0f;
}

void G_GetRiotShieldNormal(GameEntity* ent, const float* point, float* out) {
  Mat43 t;
  if (G_GetNearestRiotShieldTransform(ent, point, t)) {
    Vec3_Copy(t[0], out);
  } else {
    // Straight up stands in when there is no shield, so callers get a unit vector either way.
    Vec3_Set(out, 0.0f, 0.0f, 1.0f);
  }
}

bool G_IsDeployedRiotShield(const GameEntity* ent) {
  // The type is tested first because the meaning of typeData depends on the entity type.
  return ent->s.eType == ET_SCRIPTMOVER && (ent->s.typeData[0] & G_DEPLOYED_SHIELD_BIT);
}

float G_GetDamageVisibility(GameEntity* ent, const float* origin, GameEntity* ignore, const float* point, float range,
                            float coneCos, const float* coneDir, float height, bool midpoint, uint32_t contents,
                            uint32_t cover) {
  const uint16_t ignoreNumber = ignore ? ignore->s.number : ENTITYNUM_NONE;
  float sample[3] = {origin[0], origin[1], origin[2]};
  const bool player = G_HasClientOrAgent(ent);
  Bounds box;
  if (player) {
    // The measured height replaces the argument, so both the midpoint shift and the final call use
    // it. With an eye 60 above the origin, midpoint raises the sample by 30 - 15 = 15.
    if (height == 0.0f) {
      float eye[3];
      G_GetPlayerEyePosition(G_GetClientOrAgentState(ent), eye);
      height = eye[2] - ent->currentOrigin[2];
    }
    // Halfway between eye and origin, lowered by half of that half.
    if (midpoint) sample[2] += height * 0.5f - height * 0.25f;
  } else if (!(ent->classname == scr_const.script_model && ent->modelIndex && G_GetEntityModelBox(ent, &box))) {
    // Reached when the entity is no script model, has no model, or its model box can't be had;
    // otherwise the condition itself has already filled the box.
    box = ent->absBounds;
  }
  // For a player the box was never filled, so null is passed and the figure is described by height
  // instead.
  return BG_GetDamageVisibility(ent->s.number, sample, player ? nullptr : &box, ignoreNumber, point, range > -0.05f,
                                range, coneCos, coneDir, player, 30.0f, height, contents, player ? 3 : 1,
                                GAME_MODULE_GAME, cover);
}

float G_GetRadiusDamageVisibility(GameEntity* target, const float* origin, GameEntity* ignore, float coneCos,
                                  const float* coneDir, uint32_t contentMask, uint32_t cover) {
  // The range of -1 lies below the -0.05 limit and switches the range check off; height 0 makes a
  // player's eye height be measured.
  return G_GetDamageVisibility(target, target->currentOrigin, ignore, origin, -1.0f, coneCos, coneDir, 0.0f, false,
                               contentMask, cover);
}

GameEntity* G_DropRiotShieldAtEntity(GameEntity* player, GameEntity* target) {
  PlayerState* ps = G_GetClientOrAgentState(player);
  if (!ps) return nullptr;
  // Kept in a local because the item and the target both need the value after the drop has run on
  // the player state.
  const WeaponValue w = ps->weapon;
  G_AddAmmoFromPickup(ps, w, false, 1, true);
  GameEntity* item = G_DropPlayerWeapon(player, w);
  if (!item) return nullptr;
  item->use.itemClientMask = ~0u;
  // Clears the dropping client's own bit: client 5 loses bit 5. The test against 32 keeps the
  // shift within the mask's width, and agents leave the mask full.
  if (player->client && player->s.number < 32) item->use.itemClientMask &= ~(1u << player->s.number);
  float forward[3], right[3];
  Math_YawToAxis(target->s.apos.trBase[1], forward, right);
  float origin[3];
  // With forward (1,0,0) and a target at (100,0,0), the item ends up at (91,0,15).
  for (int i = 0; i < 3; i++) origin[i] = target->s.pos.trBase[i] - G_PLANTED_SHIELD_BACK * forward[i];
  origin[2] += G_PLANTED_SHIELD_UP;
  G_SetEntityOrigin(item, origin);
  G_SetEntityAngles(item, target->s.apos.trBase);
  item->spawnFlags |= 0x1;
  item->flags |= 0x20;
  item->use.itemFlags |= G_ITEM_FLAG_PLANTED_SHIELD;
  item->s.pos.trType = 0;
  item->s.weapon = w;
  SV_LinkEntity(item);
  target->s.weapon = w;
  target->takeDamage = 1;
  target->health = target->maxHealth = Dvar_GetIntByHash(G_DVAR_PLANTED_SHIELD_HEALTH);
  target->s.typeData[0] |= G_DEPLOYED_SHIELD_BIT;
  G_MoveHandMissilesToShield(player, target);
  return item;
}

namespace {

// Indexed by entity number, then slot: 0 held, 1 stowed. Zero means the slot is empty.
struct ShieldStates {
  uint32_t state[MAX_GAME_CLIENTS + MAX_GAME_AGENTS][G_RIOT_SHIELD_SLOTS];
};
ShieldStates s_shields;

bool IsCarriedShield(WeaponValue w) {
  return BG_GetWeaponIndex(w) != 0 && BG_IsRiotShieldWeapon(w, false) &&
         BG_GetWeaponInventoryType(w, false) == WEAPINVENTORY_PRIMARY;
}

const char* WorldModelName(WeaponValue w) {
  const XModel* model = BG_GetWeaponWorldModel(w, false, 0);
  return model && model->name ? model->name : nullptr;
}

}  // namespace

void G_ClearRiotShieldStates() { s_shields = {}; }

// The pointer leads into s_shields itself, so writing through it changes the record.
uint32_t* G_GetRiotShieldState(const GameEntity* ent) {
  if (!G_HasClientOrAgent(ent) || ent->s.number >= MAX_GAME_CLIENTS + MAX_GAME_AGENTS) return nullptr;
  return s_shields.state[ent->s.number];
}

void G_UpdateShieldModels(GameEntity* ent, const char* heldName) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  uint32_t* old = G_GetRiotShieldState(ent);
  if (!ps || !old) return;
  uint32_t now[G_RIOT_SHIELD_SLOTS] = {};
  if (IsCarriedShield(ps->weapon)) now[0] = ps->weapon;
  if (heldName) {
    if (I_stricmp(heldName, "none") == 0) {
      now[0] = 0;
    } else {
      const WeaponValue named = G_GetWeaponForName(heldName);
      // A named weapon counts as held only if it is the one recorded as stowed, as when a shield
      // moves from back to hand; otherwise the player state's weapon stands.
      if ((old[0] || old[1]) && old[1] == named) now[0] = named;
    }
  }
  // With the held slot cleared, the loop below skips nothing, so a dead entity's first carried
  // shield counts as stowed.
  if (ent->health < 1) now[0] = 0;
  bool skipped = false;
  for (const WeaponValue w : ps->weapons) {
    if (!IsCarriedShield(w)) continue;
    // Only one entry equal to the held shield is passed over. Two copies of the same shield
    // therefore give one held and one stowed.
    if (!skipped && now[0] && w == now[0]) {
      skipped = true;
      continue;
    }
    now[1] = w;
    break;
  }
  if (now[0] == old[0] && now[1] == old[1]) return;
  // Must run before the loops below overwrite old, since it compares both states.
  G_RetagShieldMissiles(ent, now, old);
  ps->statusFlags &= ~G_STATUS_RIOT_SHIELD_UP;
  for (int slot = 0; slot < G_RIOT_SHIELD_SLOTS; slot++) {
    // Every old model comes off before a new one goes on, using the old values to find the names.
    if (const char* model = old[slot] ? WorldModelName(old[slot]) : nullptr) {
      G_EntityDetach(ent, model, G_GetRiotShieldTag(slot));
    }
  }
  bool attached = false;
  for (int slot = 0; slot < G_RIOT_SHIELD_SLOTS; slot++) {
    old[slot] = now[slot];
    const char* model = now[slot] ? WorldModelName(now[slot]) : nullptr;
    if (!model) continue;
    // Attaching skips the refresh so that two shields cost a single model update after the loop.
    attached |= G_EntityAttachNoRefresh(ent, model, G_GetRiotShieldTag(slot), false);
    ps->statusFlags |= G_STATUS_RIOT_SHIELD_UP;
  }
  if (attached) G_UpdateEntityModel(ent);
}

uint32_t G_GetRiotShieldTag(int slot) { return slot == 0 ? scr_const.tag_weapon_left : scr_const.tag_shield_back; }

bool G_IsRiotShieldTag(uint32_t tag) { return tag == G_GetRiotShieldTag(0) || tag == G_GetRiotShieldTag(1); }

void G_MoveShieldMissilesToHand(GameEntity* destination, GameEntity* source) {
  MoveMissiles(source, scr_const.tag_riot_shield, destination, scr_const.tag_weapon_left);
}

// The parameter order is the reverse of G_MoveShieldMissilesToHand: here the source comes first.
void G_MoveHandMissilesToShield(GameEntity* source, GameEntity* destination) {
  MoveMissiles(source, scr_const.tag_weapon_left, destination, scr_const.tag_riot_shield);
}

void G_RetagShieldMissiles(GameEntity* ent, const uint32_t* newState, const uint32_t* oldState) {
  const uint32_t newHeld = newState[0] & 0xFF;
  const uint32_t newStowed = newState[1] & 0xFF;
  const uint32_t oldHeld = oldState[0] & 0xFF;
  const uint32_t oldStowed = oldState[1] & 0xFF;
  // From {0,7} to {7,0} only toHand is set; a swap from {5,7} to {7,5} sets both.
  const bool toHand = newHeld && newHeld != oldHeld && newHeld == oldStowed;
  const bool toBack = newStowed && newStowed != oldStowed && newStowed == oldHeld;
  if (!toHand && !toBack) return;
  const uint32_t left = scr_const.tag_weapon_left;
  const uint32_t back = scr_const.tag_shield_back;
  // The next sibling can be read after the body because retagging leaves the child in the same
  // list.
  for (GameEntity* child = ent->firstChild; child; child = child->tagLink ? child->tagLink->nextSibling : nullptr) {
    TagLink* link = child->tagLink;
    if (!link || child->s.eType != ET_MISSILE || link->index < 0) continue;
    // A shield that moves alone takes the missiles stuck in it; two that swap take theirs.
    uint32_t tag = 0;
    // Both tests read the link's unchanged tag, so in a swap a missile moves once and not there
    // and back.
    if (toBack && link->tag == left) tag = back;
    if (toHand && link->tag == back) tag = left;
    if (!tag) continue;
    Scr_SetString(&link->tag, tag);
    // The index is resolved from the new tag, so the two must change together before the child's
    // state is refreshed.
    link->index = G_ResolveLinkIndex(ent, tag);
    G_UpdateLinkedEntityState(child);
  }
}
