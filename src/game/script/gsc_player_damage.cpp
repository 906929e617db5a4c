// Player damage, death, last stand and spawning methods: the game type's scripts decide how much
// of a hit to apply and call FinishPlayerDamage, which applies it and runs the pain, death or
// last-stand reaction.
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/text/com_helpers.h"
#include "game/g_corpse.h"
#include "game/g_damage.h"
#include "game/g_death.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_scr_fields.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_hit.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_vm.h"

namespace {

// Applies a hit that scripts have decided on and drives the reaction to it.
// GScr_FinishPlayerDamage reads the hit, pushes the player back, splits the amount into an
// absorbed and a taken part, lowers the health, notifies scripts and pushes a result array before
// it chooses between pain, death and last stand. Scripts can run during these steps, so the
// entity's identity is checked again before it is used further. Other methods set the flags and
// last-stand times this path reads, show impacts at a point relative to the player, or leave a
// falling copy of the player's body.
constexpr uint32_t WEAPFLAG_EXPLOSIVE_DAMAGE = 0x2000;
constexpr int32_t EF_RECENT_SPAWN = 0x200;
// Milliseconds, added to the level time to give an end time.
constexpr int kLastStandProtectMs = 500;
constexpr int kRecentSpawnMs = 3000;
// Kinds 1 and 9 are handled alike; kind 2 selects the large client events.
constexpr uint32_t kHitKindSmall = 1, kHitKindLarge = 2, kHitKindSmallToo = 9;
// The one effect bit that a clone takes from the reused corpse entity instead of from the player.
constexpr int32_t EF_CORPSE_TOGGLE = 0x2;
constexpr int32_t EF_CLONE = 0x140000;
constexpr uint32_t kCloneClipMask = 0x10811;
constexpr uint32_t kCloneContents = 0x4008000;
constexpr uint8_t ENTITY_HANDLER_CLONE = 13;

// A missing entity becomes the world entity, so the inflictor and attacker of a hit are not null.
GameEntity* EntityArgOrWorld(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArgOrNull(index);
  return ent ? ent : &G_GetEntities()[ENTITYNUM_WORLD];
}

bool HasPistolDeath(const PlayerState* ps) {
  const int perk = BG_GetPerkIndexForName("specialty_pistoldeath");
  // A negative index means that the perk name is unknown; it must be ruled out before the perk
  // bits are tested.
  return perk >= 0 && BG_HasPerk(ps->perks, perk);
}

// The script receives an array in a fixed order: attacker, means of death, weapon name and hit
// location, then the relative point and the direction if the hit had a point. It therefore has
// four or six elements.
void PushResult(const GameEntity* self, const PlayerHit& hit) {
  Scr_MakeArray();
  Scr_PushEntity(hit.attacker);
  Scr_AppendToArray();
  Scr_AddInt(static_cast<int32_t>(hit.meansOfDeath));
  Scr_AppendToArray();
  Scr_AddConstString(hit.weaponName);
  Scr_AppendToArray();
  Scr_AddInt(static_cast<int32_t>(hit.hitLoc));
  Scr_AppendToArray();
  if (!hit.hasPoint) return;
  // The point is given relative to the player: a hit at (110, 20, 50) on a player at (100, 20, 0)
  // gives (10, 0, 50). GScr_PlayImpactOnPlayer takes such an offset and adds the origin back.
  const float rel[3] = {hit.point[0] - self->currentOrigin[0], hit.point[1] - self->currentOrigin[1],
                        hit.point[2] - self->currentOrigin[2]};
  Scr_AddVector(rel);
  Scr_AppendToArray();
  Scr_AddVector(hit.dir);
  Scr_AppendToArray();
}

// Entity slots are reused, so a pointer that still works may refer to another entity. The use
// count tells a new occupant from the old one.
bool StillSame(const GameEntity* ent, uint16_t number, uint32_t useCount) {
  return ent->inUse && ent->s.number == number && ent->useCount == useCount;
}

}  // namespace

bool ImmuneByGodMode(const GameEntity* ent) {
  if (ent->flags & FL_GODMODE) return true;
  if (!ent->entityRef) return false;
  // entityRef holds an entity number plus one, with 0 for none: a value of 5 refers to entity 4.
  // God mode on that entity protects this one too.
  const int n = ent->entityRef - 1;
  return n < MAX_GENTITIES && (G_GetEntities()[n].flags & FL_GODMODE);
}

// Pushes first and tests god mode last, so an immune player is still moved. The result says
// whether damage should follow.
bool PushBackByHit(GameEntity* self, PlayerState* ps, const PlayerHit& hit) {
  if (!(self->flags & FL_NO_KNOCKBACK) && !(hit.flags & DFLAGS_NO_KNOCKBACK)) {
    G_ApplyKnockback(self, hit.damage, hit.dir, ps);
  }
  if ((hit.flags & DFLAGS_RADIUS) && G_IsExplosiveMeansOfDeath(hit.meansOfDeath)) {
    ps->weapFlags |= WEAPFLAG_EXPLOSIVE_DAMAGE;
  }
  return !ImmuneByGodMode(self);
}

// Argument 2, the damage, is left to the caller, which reads it first. A false result means that
// the hit must be dropped; it comes with a script error except for a shield hit.
bool ReadHit(PlayerHit* hit) {
  hit->inflictor = EntityArgOrWorld(0);
  hit->attacker = EntityArgOrWorld(1);
  hit->flags = static_cast<uint32_t>(Scr_GetInt(3));
  hit->meansOfDeath = Scr_GetMeansOfDeathArg(4);
  Scr_GetWeaponArg(5, false, &hit->weapon);
  hit->weaponName = Scr_GetConstString(5);
  // Weapon index 0 is accepted when the script named the weapon "none"; with another name it means
  // that the weapon is unknown.
  if (BG_GetWeaponIndex(hit->weapon.weapon) == 0 && hit->weaponName != scr_const.none) {
    Scr_Error();
    return false;
  }
  hit->hasPoint = Scr_GetType(6) != VAR_UNDEFINED;
  if (hit->hasPoint) Scr_GetVector(6, hit->point);
  hit->hasDir = Scr_GetType(7) != VAR_UNDEFINED;
  float dir[3] = {};
  if (hit->hasDir) Scr_GetVector(7, dir);
  Vec3NormalizeTo(dir, hit->dir);
  hit->hitLoc = G_HitLocationFromString(Scr_GetConstString(8));
  // A hit on the shield does no damage to the player, so it ends here quietly.
  if (hit->hitLoc == HITLOC_SHIELD) return false;
  hit->timeOffset = Scr_GetInt(9);
  hit->fraction = Scr_GetFloat(10);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!(hit->fraction >= 0.0f && hit->fraction <= 1.0f)) {
    Scr_Error();
    return false;
  }
  return true;
}

void GScr_FinishPlayerDamage(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  GameClient* client = self->client;
  PlayerState* ps = &client->ps;
  const int32_t now = G_GetLevel()->time;
  // A player who entered last stand at time 10000 ignores hits until 10499; one at 10500 counts
  // again.
  if (client->inLastStand && now < client->lastStandProtectEnd) return;
  PlayerHit hit{};
  hit.damage = Scr_GetInt(2);
  if (hit.damage <= 0) return;
  if (!ReadHit(&hit)) return;
  if (ps->pm_type == PM_TYPE_DEAD) {
    Scr_Error();
    return;
  }
  if (!PushBackByHit(self, ps, hit)) return;

  // The absorbed part is truncated and the rest is taken, so the two always add up to the damage:
  // 25 with a fraction of 0.3 gives 7 absorbed and 18 taken.
  const int absorbed = static_cast<int>(static_cast<float>(hit.damage) * hit.fraction);
  int taken = hit.damage - absorbed;
  client->damageAbsorbedTotal += absorbed;
  client->damageTakenTotal += taken;
  // Without a direction the player's own origin is stored in its place, and damageNoDir marks it
  // as such.
  for (int i = 0; i < 3; i++) client->damageDir[i] = hit.hasDir ? hit.dir[i] : self->currentOrigin[i];
  client->damageNoDir = hit.hasDir ? 0 : 1;
  // Demi-god mode leaves at least 1 health: with 30 health, 50 taken becomes 29, and with 1 health
  // it becomes 0. The totals above keep the unreduced amount.
  if ((self->flags & FL_DEMI_GODMODE) && self->health - taken < 1) {
    taken = self->health - 1 > 0 ? self->health - 1 : 0;
  }
  BG_AddDamageFeedback(ps, taken, hit.hasDir ? hit.dir : nullptr);

  // Remembered before the notify, because comparing the entity with itself afterwards would prove
  // nothing.
  const uint16_t number = self->s.number;
  const uint32_t useCount = self->useCount;
  const float* point = hit.hasPoint ? hit.point : nullptr;
  const float* dir = hit.hasDir ? hit.dir : nullptr;
  // A fully absorbed hit changes no health and sends no notify, but its result is still pushed and
  // the reaction below still runs.
  if (taken != 0) {
    self->health -= taken;
    G_NotifyDamage("damage", self, hit.attacker, dir, point, taken, hit.meansOfDeath, hit.flags, 0, 0,
                   hit.weapon.weapon, hit.weapon.alt);
    // A script on the notify may have freed the player.
    if (!StillSame(self, number, useCount)) return;
  }
  // Pushed before the reaction handlers run, so the relative point is measured from the origin as
  // it was before them.
  PushResult(self, hit);

  if (self->health > 0) {
    G_RunPainHandler(self, hit.attacker, taken, point, hit.meansOfDeath);
  } else if (client->inLastStand || !HasPistolDeath(ps)) {
    // A health of exactly 0 is set to the floor too, and lower values are held at it.
    if (self->health == 0 || self->health < G_HEALTH_FLOOR) self->health = G_HEALTH_FLOOR;
    // The remainder keeps the handler number inside the table; a row without a die function leaves
    // the entity without a death reaction.
    const EntityCallbackSet* row = &G_GetEntityHandlers()[self->handlerId % ENTITY_HANDLER_COUNT];
    if (row->die) {
      row->die(self, hit.inflictor, hit.attacker, taken, hit.meansOfDeath, hit.weapon.weapon, hit.weapon.alt,
               hit.dir, hit.hitLoc, hit.timeOffset);
    }
  } else {
    // Set before the bot and script callbacks, so that further damage they cause meets the
    // protection time. A lethal hit after that time takes the death branch, because inLastStand is
    // already set.
    client->inLastStand = 1;
    client->lastStandProtectEnd = now + kLastStandProtectMs;
    SV_BotNotifyLastStand(self);
    GScr_CallbackPlayerLastStand(self, hit.inflictor, hit.attacker, taken, hit.meansOfDeath, hit.weapon.weapon,
                                 hit.weapon.alt, hit.dir, hit.hitLoc, hit.timeOffset);
  }
  // The handlers above can free the player as well, so the identity is checked a second time
  // before the health is mirrored into the player state.
  if (!StillSame(self, number, useCount) || !self->client) return;
  self->client->ps.stats[0] = self->health;
}

void GScr_Suicide(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* self = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!self) return;
  // Both god flags are cleared and the health is set to 0 in both places before the death function
  // runs.
  self->flags &= ~(FL_GODMODE | FL_DEMI_GODMODE);
  self->health = 0;
  ps->stats[0] = 0;
  static const float kNoDir[3] = {};
  // A self without a client is an agent and has its own death function.
  if (self->client) {
    G_PlayerDie(self, self, self, G_SUICIDE_DAMAGE, MOD_SUICIDE, 0, false, kNoDir, HITLOC_NONE, 0);
  } else {
    G_AgentDie(self, self, self, G_SUICIDE_DAMAGE, MOD_SUICIDE, 0, false, kNoDir, HITLOC_NONE, 0, false);
  }
}

static void PushGameFlag(uint32_t entref, uint32_t flag) {
  PlayerState* ps = nullptr;
  // Pushes 1 or 0 rather than the flag's bit value, and nothing when the self is neither a player
  // nor an agent.
  if (const GameEntity* self = Scr_GetPlayerOrAgentSelf(entref, &ps)) Scr_AddInt((self->flags & flag) ? 1 : 0);
}

void GScr_IsGodMode(uint32_t entref, uint32_t) { PushGameFlag(entref, FL_GODMODE); }
void GScr_IsEntityFlag4(uint32_t entref, uint32_t) { PushGameFlag(entref, FL_ENTITY_FLAG4); }

void GScr_SetEntityFlag2(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  if (Scr_GetInt(0)) {
    // This is the flag that makes GScr_FinishPlayerDamage leave the player at least 1 health.
    self->flags |= FL_DEMI_GODMODE;
  } else {
    self->flags &= ~FL_DEMI_GODMODE;
  }
}

void GScr_StartLastStand(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  // Sets the same two fields as a lethal hit with the perk, but runs neither the bot notify nor
  // the script callback.
  self->client->inLastStand = 1;
  self->client->lastStandProtectEnd = G_GetLevel()->time + kLastStandProtectMs;
}

void GScr_ClearLastStand(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  // With the state cleared, the next lethal hit can lead to last stand again if the player has the
  // perk.
  self->client->inLastStand = 0;
  self->client->lastStandProtectEnd = 0;
}

void GScr_MarkRecentSpawn(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  self->client->ps.eFlags |= EF_RECENT_SPAWN;
  // An end time, not a start: at level time 20000 it becomes 23000.
  self->client->recentSpawnTime = G_GetLevel()->time + kRecentSpawnMs;
}

void GScr_DropPrimedGrenade(uint32_t entref, uint32_t) {
  if (GameEntity* self = Scr_GetPlayerSelf(entref)) G_DropGrenadesOnDeath(self, MOD_SUICIDE);
}

void GScr_PlayCannotPlantEvent(uint32_t entref, uint32_t) {
  if (GameEntity* self = Scr_GetPlayerSelf(entref)) G_AddEvent(self, EV_CANNOTPLANT, 0);
}

void GScr_PlayImpactOnPlayer(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  GameEntity* attacker = Scr_GetEntityArg(0);
  if (!attacker) return;
  const uint32_t kind = static_cast<uint32_t>(Scr_GetInt(1));
  ScrWeaponArg w;
  if (!Scr_GetWeaponArg(2, true, &w)) return;
  // The hit's location: armour and soft armour have their own shield events; a head shot marks
  // its impact.
  const uint32_t hitLoc = static_cast<uint32_t>(Scr_GetInt(3));
  if (Scr_GetNumParam() < 5) {
    Scr_Error();
    return;
  }
  float offset[3];
  float dir[3];
  Scr_GetVector(4, offset);
  Scr_GetVector(5, dir);
  // No weapon, another weapon type or an unknown kind shows nothing and raises no error.
  if (BG_GetWeaponIndex(w.weapon) == 0) return;
  const uint32_t type = BG_GetWeaponType(w.weapon, w.alt);
  if (type != WEAPTYPE_BULLET && type != WEAPTYPE_ENERGY) return;
  if (kind != kHitKindSmall && kind != kHitKindLarge && kind != kHitKindSmallToo) return;
  if (hitLoc == HITLOC_ARMOR || hitLoc == HITLOC_SOFT) return;

  const PlayerState* ps = &self->client->ps;
  const float at[3] = {self->currentOrigin[0] + offset[0], self->currentOrigin[1] + offset[1],
                       self->currentOrigin[2] + offset[2]};
  // The first event is for the other clients and the second, for bullets, is for the player who
  // was hit.
  GameEntity* e1 = G_SpawnEventEntityAt(at, type == WEAPTYPE_ENERGY ? EV_BEAM_HIT : EV_BULLET_HIT);
  e1->s.weapon = w.weapon;
  e1->s.weaponFlag = w.alt ? 1 : 0;
  e1->s.esMember8 = Math_DirToByte(dir);
  e1->s.eFlags = hitLoc == HITLOC_HEAD ? 0x1 : 0;
  e1->s.esMember6 = self->s.esMember6;
  e1->s.otherEntityNum = static_cast<int16_t>(attacker->s.number);
  e1->s.refEntityNum = static_cast<int16_t>(self->s.number);
  // A set bit hides the event from that client, so the hit player does not see this one. The
  // second event inverts the mask: for player 5 this adds 0x20, and the other is 0xFFFFFFDF.
  e1->s.clientMask |= 1u << (self->s.number & 31);
  // Health is read as it stands now, so the damage must already have been applied for a kill to
  // show as one.
  const bool fatal = self->health < 1;
  if (type == WEAPTYPE_BULLET && !BG_IsPlayerViewLocked(ps)) {
    uint32_t event;
    if (kind == kHitKindLarge) {
      event = fatal ? EV_BULLET_HIT_CLIENT_LARGE_FATAL : EV_BULLET_HIT_CLIENT_LARGE;
    } else {
      event = fatal ? EV_BULLET_HIT_CLIENT_SMALL_FATAL : EV_BULLET_HIT_CLIENT_SMALL;
    }
    GameEntity* e2 = G_SpawnEventEntityAt(at, event);
    e2->s.weapon = w.weapon;
    e2->s.weaponFlag = w.alt ? 1 : 0;
    e2->s.esMember6 = self->s.esMember6;
    e2->s.otherEntityNum = static_cast<int16_t>(attacker->s.number);
    e2->s.clientNum = ps->clientNum;
    e2->s.eFlags = 0;
    e2->s.clientMask = ~(1u << (self->s.number & 31));
  }
  // Follows the choice in GScr_FinishPlayerDamage: a player with the perk who is not yet in last
  // stand goes down instead of dying, so the bit stays clear. It is added to the head bit, so a
  // fatal head shot gives 0x3.
  if (fatal && !(HasPistolDeath(ps) && !self->client->inLastStand)) e1->s.eFlags |= 0x2;
}

// The body's slot record: the player's animation record with a tree of its own.
static void FillCorpseSlot(CorpseInfo* info, const GameEntity* corpse, const PlayerState* ps) {
  info->entnum = corpse->s.number;
  info->deathTime = G_GetLevel()->time;
  // The body starts on a gravity trajectory: it falls until it lands. Left clear, nothing would
  // ever land it, and a client would draw it falling through the floor.
  info->falling = 1;
  info->noFall = 0;
  const ClientInfo* playerInfo = BG_GetClientInfo(ps->clientNum);
  if (!playerInfo) return;
  // The copy brings the player's model and animation pointers along. Both are cleared at once, so
  // that the body does not share objects that belong to the player.
  info->ci = *playerInfo;
  info->ci.dobj = nullptr;
  info->ci.tree = nullptr;
  if (playerInfo->tree) {
    // The new tree is created over the same animations, then takes over the player's current
    // state, so the body starts in the player's pose.
    info->ci.tree = Com_XAnimTreeCreate(playerInfo->tree->anims);
    XAnim_CloneTree(playerInfo->tree, info->ci.tree);
  }
}

void GScr_ClonePlayer(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  if (!self) return;
  const int32_t duration = Scr_GetInt(0);
  // Names a weapon that the body must not show; without the argument no weapon is hidden.
  const WeaponValue hidden = Scr_GetNumParam() > 1 ? G_GetWeaponForName(Scr_GetString(1)) : 0;
  PlayerState* ps = &self->client->ps;
  const int32_t now = G_GetLevel()->time;
  GameEntity* corpse = G_ReuseCorpseEntity();
  corpse->s.clientNum = ps->clientNum;
  // Takes the player's effect bits except the toggle, which stays as the reused entity has it:
  // player bits 0x4 and corpse bits 0x2 give 0x140006.
  corpse->s.eFlags = (ps->eFlags & ~EF_CORPSE_TOGGLE) | (corpse->s.eFlags & EF_CORPSE_TOGGLE) | EF_CLONE;
  G_SetEntityOrigin(corpse, ps->origin);
  G_SetEntityAngles(corpse, self->currentAngles);
  // The fall starts now from the player's origin with the player's velocity, so a body cloned in
  // mid-jump continues the movement.
  corpse->s.pos.trType = TR_GRAVITY;
  corpse->s.pos.trTime = now;
  for (int i = 0; i < 3; i++) corpse->s.pos.trDelta[i] = ps->velocity[i];
  corpse->s.eType = ET_CORPSE;

  const int slot = G_AllocPlayerCorpseSlot();
  // The slot must be filled before the weapon models are set up below, because they use its copied
  // client record.
  FillCorpseSlot(G_GetPlayerCorpseInfo(slot), corpse, ps);
  ps->corpseIndex = static_cast<int8_t>(slot);

  corpse->box = self->box;
  corpse->s.animWord = self->s.animWord;
  corpse->clipmask = kCloneClipMask;
  corpse->contents = kCloneContents;
  // Linked after the box, contents and clip mask are set, so that the world sees the body with its
  // final bounds.
  SV_LinkEntity(corpse);
  corpse->handlerId = ENTITY_HANDLER_CLONE;
  // The duration is in milliseconds and sets when the clone's handler first thinks.
  corpse->nextThink = now + duration;

  corpse->s.weapon = self->s.weapon == hidden ? 0 : self->s.weapon;
  // An entity without a model object skips the weapon models.
  if (DObj* obj = Com_GetServerDObjForEntity(corpse)) {
    BG_SetupPlayerWeaponModels(ps->clientNum, obj, &corpse->s, &G_GetPlayerCorpseInfo(slot)->ci,
                               corpse->attachIgnoreCollision);
  }
  // Entities linked to the player move over to the body.
  G_MoveLinkedChildren(self, corpse);
  G_SetEntityHiddenParts(corpse, self->s.extra);
  Scr_PushEntity(corpse);
}
