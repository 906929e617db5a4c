/*
 * Turns a bot's view of its enemy, route, weapon and goal into command buttons and a stance. The
 * stages share no locals; they pass decisions on through times and flags in the BotBrain. The
 * sights update stamps a wish that the breath stage turns into a button, the dive and blinded
 * stages set a dive time that the stance stage reads as prone, and the stance stage's crouch timer
 * holds back sprinting. Times are compared with the level clock. The stages add buttons to the
 * command, except that the stance stage first clears the crouch and prone buttons.
 */
#include "ai/bot/bot_actions.h"

#include <cmath>
#include <cstdlib>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_aim.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

constexpr uint32_t BOT_FLAG_DISABLE_MOVEMENT = 0x4;
constexpr uint32_t BOT_FLAG_FORCE_SPRINT = 0x10;
constexpr uint32_t BOT_FLAG_CAUTIOUS = 0x20;
constexpr uint32_t BOT_FLAG_USE_OBJ_PATH_STYLE = 0x80;
constexpr uint32_t BOT_FLAG_DISABLE_ATTACK = 0x1000;
constexpr uint32_t BOT_STATE_AT_GOAL_NO_STANCE = 0x4000000;
constexpr uint32_t BOT_TRAVERSE_FORCE_CROUCH = 0x10000;
constexpr uint32_t BOT_CMD_THROW = 0x80000;
constexpr uint32_t BOT_PERK2_SPRINT_ANYWAY = 1u << 15;
constexpr uint32_t BOT_PERK3_SPRINT_RELOAD = 1u << 7;
constexpr int32_t BOT_ADS_WANT_MS = 500;
constexpr int32_t BOT_BREATH_SETTLE_MS = 3000;
constexpr int32_t BOT_BREATH_ROLL_MS = 4500;
constexpr int32_t BOT_ZOOM_AFTER_FIRE_MS = 501;
constexpr float BOT_ADS_VIEW_FACTOR = 1.25f;
constexpr int8_t BOT_SPRINT_FORWARD = 105;
constexpr float BOT_SPRINT_ARRIVAL = 100.0f;
constexpr float BOT_DIVE_MIN_DIST = 200.0f;
constexpr int32_t BOT_DIVE_FRESH_SIGHT_MS = 650;
constexpr int32_t BOT_DIVE_MS = 1000;
constexpr float BOT_DIVE_EYE_RISE = 10.0f;
constexpr int32_t BOT_BLIND_DIVE_MS = 250;
constexpr float BOT_CROUCH_APPROACH_RADIUS = 32.0f;
constexpr int32_t BOT_CROUCH_ROLL_MS = 10000;
constexpr int32_t BOT_CROUCH_GAP_MS = 750;
constexpr int32_t BOT_SHIELD_SENSED_MS = 3000;
constexpr int BOT_SMALL_MOVE = 32;
constexpr int32_t BOT_STYLE_CAMP = 4;
constexpr int32_t BOT_STYLE_OBJECTIVE = 8;
constexpr int32_t BOT_STYLE_SCRIPTED = 9;
// The objective kind is the within-radius kind under another name, so goals of that kind get the
// objective rules for sprinting and movement style.
constexpr uint8_t BOT_GOAL_OBJECTIVE = BOT_GOAL_WITHIN_RADIUS;

int32_t Now() { return G_GetLevel()->time; }
float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }
bool Chance(float chance) { return chance > G_RandomFloat(); }

// Without a player state this gives 0, which the callers treat as no weapon; several helpers rely
// on that test before they use ps.
WeaponValue Weapon(const BotBrain* brain) { return brain->ps ? BG_GetPlayerActiveWeapon(brain->ps) : 0; }
bool Traversing(const BotBrain* brain) { return (brain->traversal & BOT_TRAVERSE_KIND_MASK) != 0; }
bool Reloading(BotBrain* brain) { return Bot_ReloadState(brain); }
uint32_t PrevButtons(const BotBrain* brain) { return brain->prevCmd ? brain->prevCmd->buttons : 0; }
bool ClipLoaded(const BotBrain* brain) { return brain->ps && Bot_ClipHasAmmo(brain->ps, Weapon(brain), 0); }

// Entities that are neither client nor agent give null, so the shield and dive checks treat them
// as holding no weapon.
const PlayerState* PlayerOf(const GameEntity* ent) {
  if (!ent) return nullptr;
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  return nullptr;
}

bool HoldsRiotShield(const GameEntity* ent) {
  const PlayerState* ps = PlayerOf(ent);
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  return w && BG_IsRiotShieldWeapon(w, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0);
}

bool IsAerial(const GameEntity* ent) { return ent->sentient && Sentient_IsAerial(ent->sentient); }

SentientInfo* EnemyInfo(BotBrain* brain, const GameEntity* enemy) {
  return enemy && enemy->sentient ? Brain_GetRecord(brain, enemy->sentient) : nullptr;
}

// The enemy is visible this frame and faces the bot from a node the bot's node sees.
bool EnemyFacesBot(BotBrain* brain, GameEntity* enemy) {
  return SV_BotVisibleNow(brain, enemy) && SV_BotCanSeeTarget(brain, enemy);
}

// Prone is tested before ducked, so the result is a single bit even when both flags are set.
uint32_t StanceMask(const PlayerState* ps) {
  if (ps->moveFlags & PMF_PRONE) return BOT_STANCE_PRONE;
  if (ps->moveFlags & PMF_DUCKED) return BOT_STANCE_CROUCH;
  return BOT_STANCE_STAND;
}

bool SmallMoves(const UserCmd* cmd) {
  return std::abs(static_cast<int>(cmd->forwardmove)) <= BOT_SMALL_MOVE &&
         std::abs(static_cast<int>(cmd->rightmove)) <= BOT_SMALL_MOVE;
}

bool DualOrSpread(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  const WeaponValue w = Weapon(brain);
  return w && (BG_PlayerWeaponDualWield(ps, w) != 0 || Bot_WeaponClassIs(ps, w, WEAPCLASS_SPREAD));
}

// The level works as two thresholds: at 1.5 only the objective rule applies, and from 2.0 the
// sprint-goal flag counts as well.
bool IntelligentSprint(const BotBrain* brain) {
  const float level = Value(brain, BOT_DV_INTELLIGENT_SPRINT_LEVEL);
  if (level >= 1.0f && brain->goalKind == BOT_GOAL_OBJECTIVE && Bot_PathLeadsToGoal(brain) && Bot_InGoalRadius(brain)) {
    return true;
  }
  return level >= 2.0f && (brain->stateFlags & BOT_STATE_SPRINT_GOAL);
}

// The result can be 0 when the player is barred from all three stances; the stance stage has a
// fallback for an empty set.
uint32_t LimitsMask(const PlayerState* ps) {
  uint32_t m = BOT_STANCE_ALL;
  if (ps->moveFlags & PMF_NO_PRONE) m &= ~BOT_STANCE_PRONE;
  if (ps->moveFlags & PMF_NO_STAND) m &= ~BOT_STANCE_STAND;
  if (ps->moveFlags & PMF_NO_CROUCH) m &= ~BOT_STANCE_CROUCH;
  return m;
}

// A trace of no length with the standing box tests whether it fits where the bot is. The centre is
// raised by half the height so the box starts at the origin and reaches up. The bot itself is left
// out, or it would block its own test.
bool StandBlocked(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  Bounds box{};
  box.half[0] = box.half[1] = BG_PLAYER_BOX_HALF_WIDTH;
  box.half[2] = BG_PLAYER_STANDING_HEIGHT * 0.5f;
  box.centre[2] = box.half[2];
  const int self = brain->ent ? brain->ent->s.number : ENTITYNUM_NONE;
  return !G_TraceBoxPassed(ps->origin, ps->origin, &box, self, ENTITYNUM_NONE, MASK_PLAYER_ALIVE);
}

}  // namespace

bool SV_BotIsHardwareOrTurret(const GameEntity* ent) { return ent->s.eType == ET_TURRET || Bot_IsHardware(ent); }

bool SV_BotAdsAllowed(const BotBrain* brain, const PlayerState* ps) {
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  if (!w || (ps->weapFlags & WEAPFLAG_NO_ADS)) return false;
  return (brain->settings.difficultyFlags & BOT_DIFF_ADS_ALLOWED) || Bot_SettledAtStayGoal(brain) ||
         Bot_WeaponClassIs(ps, w, WEAPCLASS_SNIPER);
}

bool SV_BotCrouchApproachVeto(BotBrain* brain) {
  if (Traversing(brain) || brain->path.traverseIndex > 0) return true;
  return Bot_TargetSeen(brain) && brain->combat.engageDist < SV_BotMeleeReach(brain);
}

bool SV_BotBlindedCheck(BotBrain* brain, UserCmd*) {
  if (!Bot_Blinded(brain)) return false;
  brain->combat.grenadeFlags &= ~BOT_GRENADE_THROWING;
  return true;
}

void SV_BotRandomBlindMove(BotBrain* brain, UserCmd* cmd) {
  const int32_t now = Now();
  // Returning without touching the command leaves the movement bytes as they came in until the
  // next roll is due.
  if (now < brain->blindMoveTime) return;
  // Repeated entries act as weights: three of the six forward values are full ahead, and five of
  // the nine sideways values are 0.
  static constexpr int8_t kForward[] = {-64, 64, 127, 127, 127, -127};
  static constexpr int8_t kRight[] = {-127, -64, 64, 127, 0, 0, 0, 0, 0};
  cmd->forwardmove = kForward[G_RandomIntRange(0, 6)];
  cmd->rightmove = kRight[G_RandomIntRange(0, 9)];
  brain->blindMoveTime = now + G_RandomIntRange(1500, 3000);
}

// A charge masks the dive without clearing diveUntil, so the dive resumes if the charge ends
// before that time.
bool SV_BotDiving(BotBrain* brain) { return Now() < brain->diveUntil && !SV_BotShouldCharge(brain); }

void SV_BotSpecialActions(BotBrain* brain, UserCmd* cmd) {
  PlayerState* ps = brain->ps;
  if (!ps || Traversing(brain) || (brain->botFlags & BOT_FLAG_DISABLE_ATTACK)) return;
  const GameEntity* parent = brain->ent && brain->ent->tagLink ? brain->ent->tagLink->parent : nullptr;
  if ((parent && parent->inUse) || Bot_UsingTurret(brain)) return;
  // Firing at a dead target skips this whole gate, blindness and settled aim included. Otherwise
  // the order is a priority: the first stage that returns true ends the frame's special actions.
  // Melee and grenades come before the enemy and clip test, so an empty clip does not stop them.
  if (!Bot_FiringAtDead(brain)) {
    if (SV_BotBlindedCheck(brain, cmd)) return;
    if (SV_BotPendingThrow(brain, ps, cmd)) return;
    if (SV_BotMeleeAction(brain, ps, cmd)) return;
    if (SV_BotGrenadeAction(brain, cmd)) return;
    if (!Brain_GetEnemyEntity(brain) || !ClipLoaded(brain)) return;
    if (SV_BotCornerAction(brain, cmd)) return;
    if (!SV_BotMayFireNow(brain)) return;
    if (!SV_BotAimSettled(brain, ps, brain->combat.cornerPos)) return;
  }
  SV_BotFireDecision(brain, ps, cmd);
}

void SV_BotUpdateAds(BotBrain* brain, UserCmd*) {
  PlayerState* ps = brain->ps;
  const WeaponValue w = Weapon(brain);
  if (!ps || !w || Traversing(brain) || !SV_BotAtGuardOrCamp(brain) || !SV_BotAdsAllowed(brain, ps)) return;
  PathNode* node = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  if (!node) return;
  const float view = Path_NodeViewDistanceAt(node, ps->viewAngles[1], StanceMask(ps));
  // The weapon's reach without the spread's shortening: a scope is worth it farther out.
  if (view > BOT_ADS_VIEW_FACTOR * Bot_WeaponFarRange(ps, w)) brain->combat.adsWantedTime = Now();
}

void SV_BotHoldBreath(BotBrain* brain, UserCmd* cmd) {
  PlayerState* ps = brain->ps;
  if (!ps || (ps->weapFlags & WEAPFLAG_NO_ADS)) return;
  const int32_t now = Now();
  const int32_t wanted = brain->combat.adsWantedTime;
  // A wish lasts 500 ms after its stamp: one made at 10000 still presses the sights button at
  // 10500. A stamp of 0 counts as no wish.
  if (!(now < brain->adsUntil || (wanted > 0 && now - wanted <= BOT_ADS_WANT_MS))) return;
  cmd->buttons |= BUTTON_ADS;
  if (!BG_WeaponCanHoldBreath(ps)) {
    brain->holdBreath = 0;
    brain->holdBreathTime = 0;
    return;
  }
  if (ps->adsFraction < 1.0f) {
    // Not yet fully in the sights: the first roll waits a little after they are.
    brain->holdBreathTime = now + G_RandomIntRange(0, BOT_BREATH_SETTLE_MS);
    return;
  }
  // One roll stands for 4.5 s whichever way it falls, so a failed chance is not retried each
  // frame. The player's own breath time must be 0 before a new roll.
  if (now > brain->holdBreathTime && ps->holdBreathTime == 0) {
    brain->holdBreath = Chance(Value(brain, BOT_DV_HOLD_BREATH_CHANCE)) ? 1 : 0;
    brain->holdBreathTime = now + BOT_BREATH_ROLL_MS;
  }
  if (brain->holdBreath) cmd->buttons |= BOT_CMD_HOLD_BREATH;
}

void SV_BotToggleZoom(BotBrain* brain, UserCmd* cmd) {
  PlayerState* ps = brain->ps;
  const WeaponValue w = Weapon(brain);
  const WeaponDef* def = w ? Bot_WeaponDef(ps, w) : nullptr;
  if (!def || !def->variableZoom) return;
  const int32_t now = Now();
  if (ps->adsFraction < 1.0f) {
    brain->nextZoomToggle = now + G_RandomIntRange(0, 3000);
    return;
  }
  // The zoom button must be up in the previous command as well as this one, so every press here
  // follows a release. Shooting puts the toggle off for 501 ms.
  if (now - brain->lastShotTime >= BOT_ZOOM_AFTER_FIRE_MS && now > brain->nextZoomToggle &&
      !((PrevButtons(brain) | cmd->buttons) & BOT_CMD_CHANGE_ZOOM)) {
    cmd->buttons |= BOT_CMD_CHANGE_ZOOM;
    brain->nextZoomToggle = now + G_RandomIntRange(1000, 6000);
  }
}

// The first tests refuse a sprint the bot's state rules out, and the force flag does not lift
// them. Only the later block, which weighs the situation, is skipped by the force flag, the perk
// bit or an intelligent sprint.
void SV_BotSprint(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  if (!ps || (ps->moveFlags & PMF_NO_SPRINT)) return;
  const bool sprintAnyway = (ps->perks[1] & BOT_PERK2_SPRINT_ANYWAY) != 0;
  if (!sprintAnyway && ((PrevButtons(brain) | cmd->buttons) & (BUTTON_ATTACK | BOT_CMD_THROW))) return;
  if (Reloading(brain) && !(ps->perks[2] & BOT_PERK3_SPRINT_RELOAD)) return;
  const int32_t now = Now();
  if (!Path_Exists(&brain->path) || (brain->stateFlags & BOT_STATE_BIG_TURN)) return;
  if (brain->stanceOverride == BOT_STANCE_CROUCH || brain->stanceOverride == BOT_STANCE_PRONE) return;
  if ((ps->moveFlags & PMF_NO_STAND) || Bot_AtGoal(brain) || Traversing(brain)) return;
  // crouchUntil comes from the stance stage, so a running crouch timer also rules out sprinting.
  if (now < brain->crouchUntil || now < brain->lookUntil || ps->sprintState[0] != 0 || !Bot_OnGround(brain)) return;
  if (cmd->forwardmove < BOT_SPRINT_FORWARD) return;
  if (!(brain->botFlags & BOT_FLAG_FORCE_SPRINT) && !sprintAnyway && !IntelligentSprint(brain)) {
    const bool charge = SV_BotShouldCharge(brain);
    if ((brain->stateFlags & BOT_STATE_ZONE_CONTEST) && !charge) return;
    // An enemy in sight and in range with a loaded clip stops the sprint even when the bot would
    // charge.
    if (Bot_TargetSeen(brain) && ClipLoaded(brain) && Bot_TargetInRange(brain)) return;
    if (!charge) {
      // Close to the end of the move, only a dual or spread weapon still out of range justifies a
      // sprint. With moveRadius 80 a rifle gives none, while a shotgun that cannot reach yet does.
      const bool shortGun = DualOrSpread(brain) && !Bot_TargetInRange(brain);
      if (!shortGun && brain->moveRadius < BOT_SPRINT_ARRIVAL) return;
    }
  }
  cmd->buttons |= BUTTON_SPRINT;
}

void SV_BotDive(BotBrain* brain, UserCmd*) {
  const int32_t now = Now();
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (now < brain->diveUntil) {
    // Each frame with the enemy in sight replaces the remaining time, which can also shorten it. A
    // dive begun at 0 runs to 1000, but an enemy seen at 50 moves the end to roughly 350-650.
    // Moving diveCheckTime along makes the delay count from the dive's last frame.
    if (Bot_TargetSeen(brain) && ClipLoaded(brain)) brain->diveUntil = now + G_RandomIntRange(300, 600);
    brain->diveCheckTime = now;
    return;
  }
  // These returns leave diveCheckTime alone, so time spent without a visible enemy counts towards
  // the delay and a new sighting can be judged at once.
  if (!enemy || !Bot_TargetSeen(brain) || IsAerial(enemy) || SV_BotIsHardwareOrTurret(enemy)) return;
  const PlayerState* eps = PlayerOf(enemy);
  if (!eps || !BG_GetPlayerActiveWeapon(eps)) return;
  if (static_cast<float>(now - brain->diveCheckTime) <= Value(brain, BOT_DV_DIVE_DELAY)) return;
  SentientInfo* info = EnemyInfo(brain, enemy);
  // Only a sighting younger than 650 ms qualifies. The age is computed in 64 bits, so a start time
  // far from now cannot overflow the difference.
  if (ClipLoaded(brain) && Bot_TargetInRange(brain) && brain->combat.engageDist > BOT_DIVE_MIN_DIST && info &&
      static_cast<int64_t>(now) - info->sightingStartTime < BOT_DIVE_FRESH_SIGHT_MS && EnemyFacesBot(brain, enemy)) {
    float eye[3];
    Sentient_GetEyePosition(enemy->sentient, eye);
    const float* o = brain->ent->currentOrigin;
    // The line ends 10 units above the bot's origin instead of at its present eye, so the dive
    // needs a line that stays open near the ground.
    const float to[3] = {o[0], o[1], o[2] + BOT_DIVE_EYE_RISE};
    if (AI_CanSeeLine(brain, eye, to, 0.0f, enemy->s.number) && Chance(Value(brain, BOT_DV_DIVE_CHANCE))) {
      brain->diveUntil = now + BOT_DIVE_MS;
    }
  }
  // Reached after a refused or failed check too, so the next roll waits out the full delay.
  brain->diveCheckTime = now;
}

void SV_BotStance(BotBrain* brain, UserCmd* cmd) {
  PlayerState* ps = brain->ps;
  if (!ps) return;
  const int32_t now = Now();
  const bool route = Path_Exists(&brain->path);
  // 1. Crouched approach, rolled every 10 s.
  if (route && brain->moveRadius < BOT_CROUCH_APPROACH_RADIUS && !SV_BotWithinRouteEnd(brain, brain->moveRadius * 1.02f) &&
      (brain->stateFlags & BOT_STATE_ZONE_CONTEST || brain->botFlags & BOT_FLAG_CAUTIOUS) &&
      !(brain->botFlags & BOT_FLAG_FORCE_SPRINT) && !SV_BotCrouchApproachVeto(brain) &&
      now - brain->separationRollTime >= BOT_CROUCH_ROLL_MS) {
    // The flag changes only at a roll in this function, so its result stays in force, even when
    // the conditions lapse, until a later roll replaces it.
    brain->separationRollTime = now;
    if (Chance(0.5f)) {
      brain->stateFlags |= BOT_STATE_APPROACH_CROUCHED;
    } else {
      brain->stateFlags &= ~BOT_STATE_APPROACH_CROUCHED;
    }
  }
  // 2. The wish to crouch, and what forces it.
  const bool wish = Reloading(brain) || (brain->stateFlags & BOT_STATE_APPROACH_CROUCHED);
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  // A mantle begun while ducked stays crouched. The other causes are a shield bearer facing an
  // enemy sensed within 3 s, and the traversal's own flag.
  bool forced = (ps->moveFlags & PMF_MANTLE) && (ps->moveFlags & PMF_DUCKED);
  if (!forced && enemy && HoldsRiotShield(brain->ent) && Bot_TargetSeen(brain) && !Traversing(brain) &&
      EnemyFacesBot(brain, enemy)) {
    const SentientInfo* info = EnemyInfo(brain, enemy);
    forced = info && info->lastKnownTime > 0 && now - info->lastKnownTime < BOT_SHIELD_SENSED_MS;
  }
  if (brain->traversal & BOT_TRAVERSE_FORCE_CROUCH) forced = true;
  // 3. The movement style.
  int32_t style = brain->moveStyleOverride ? brain->moveStyleOverride : brain->moveStyle;
  // A style override beats the goal's style; without one, the goal counts only while the path
  // leads to it.
  if (!brain->moveStyleOverride && brain->goalKind != BOT_GOAL_NONE && Bot_PathLeadsToGoal(brain)) {
    if (brain->goalKind == BOT_GOAL_STAY) style = BOT_STYLE_CAMP;
    if (brain->goalKind == BOT_GOAL_OBJECTIVE && (brain->botFlags & BOT_FLAG_USE_OBJ_PATH_STYLE)) style = BOT_STYLE_OBJECTIVE;
  }
  // 4. The crouch timer.
  if (style != BOT_STYLE_CAMP && style != BOT_STYLE_SCRIPTED && !Traversing(brain) && brain->pathFlag == 0) {
    if (ps->moveFlags & PMF_MANTLE) {
      brain->crouchUntil = 0;
    } else if (wish && (now < brain->crouchUntil || now - brain->crouchUntil > BOT_CROUCH_GAP_MS)) {
      // While the timer runs the wish renews it; once it lapses, more than 750 ms must pass. With
      // an end at 5000, a wish at 4900 extends it, one at 5400 is ignored and one at 5751 starts a
      // new crouch. A timer of 0 therefore blocks nothing once the level has run 750 ms.
      brain->crouchUntil = now + G_RandomIntRange(1000, 2400);
    }
  } else {
    brain->crouchUntil = 0;
  }
  // 5. What the route and the node underfoot allow.
  const uint32_t routeAllows = Path_RouteStances(&brain->path);
  uint32_t a = routeAllows;
  if (route && brain->sentient) {
    PathNode* here = Sentient_GetNearestNode(brain->sentient);
    const uint32_t hereAllows = here ? Path_NodeAllowedStances(here) : BOT_STANCE_ALL;
    if (here && !(hereAllows & BOT_STANCE_STAND)) {
      // A node that forbids standing narrows the set only if it lies on the route; one merely
      // nearby is ignored. Route stances 7 with a node allowing 6 leave 6.
      for (int i = 0; i < brain->path.pointCount && i < PATH_MAX_POINTS; i++) {
        if (Path_NodeFromIndex(brain->path.points[i].nodeNum) == here) {
          a &= hereAllows;
          break;
        }
      }
    }
  }
  // 6. At the goal, near the route's end, diving, crouching.
  const bool stillOrSmall = (cmd->forwardmove == 0 && cmd->rightmove == 0) || SmallMoves(cmd);
  if (brain->goalKind != BOT_GOAL_NONE && Bot_AtGoal(brain) && !(brain->stateFlags & BOT_STATE_AT_GOAL_NO_STANCE) &&
      brain->goalNode && stillOrSmall) {
    // The goal node's stances replace the route's set, so a dive, a forced crouch and the crouch
    // timer have no effect here.
    a = Path_NodeAllowedStances(brain->goalNode);
  } else if (SV_BotWithinRouteEnd(brain, 0.0f) && SmallMoves(cmd) && (brain->stateFlags & BOT_STATE_NODE_CLAIMED)) {
    a = BOT_STANCE_CROUCH | BOT_STANCE_PRONE;
  } else {
    // On a route without prone a dive empties the set. The set was then already empty before the
    // limits, so step 9 is passed over and the last fallback picks crouch if the route allows it.
    if (SV_BotDiving(brain)) a &= ~(BOT_STANCE_STAND | BOT_STANCE_CROUCH);
    if (forced || now < brain->crouchUntil) a &= ~BOT_STANCE_STAND;
  }
  const bool wished = a != 0;
  // 7. Script override, then what the player may do.
  if (brain->stanceOverride == BOT_STANCE_PRONE || brain->stanceOverride == BOT_STANCE_CROUCH ||
      brain->stanceOverride == BOT_STANCE_STAND) {
    // Only a single stance bit is accepted as an override. It discards the dive and node results,
    // but the player's limits still apply after it.
    a = brain->stanceOverride;
  }
  const uint32_t limits = LimitsMask(ps);
  a &= limits;
  // 8. Standing up under a low ceiling stays crouched.
  if ((ps->moveFlags & PMF_DUCKED) && !(ps->moveFlags & PMF_PRONE) && (a & BOT_STANCE_STAND) && StandBlocked(brain)) {
    a = (a & ~BOT_STANCE_STAND) | BOT_STANCE_CROUCH;
  }
  // 9. Nothing left: the first stance the route and the player allow.
  if (wished && a == 0) {
    // Covers a set that the override or the limits emptied. With stand wanted, route stances 7 and
    // limits 6, stand fails and crouch is taken.
    for (uint32_t s = BOT_STANCE_STAND; s <= BOT_STANCE_PRONE; s <<= 1) {
      if ((routeAllows & s) && (limits & s)) {
        a = s;
        break;
      }
    }
  }
  // A shield bearer left with prone alone, or with nothing, gains crouch, which wins over prone
  // when the button is chosen.
  if (!(a & (BOT_STANCE_STAND | BOT_STANCE_CROUCH)) && HoldsRiotShield(brain->ent)) a |= BOT_STANCE_CROUCH;
  // This last choice looks at the route alone and ignores the player's limits, so the set is never
  // empty below this point.
  if (a == 0) {
    if (routeAllows & BOT_STANCE_CROUCH) {
      a = BOT_STANCE_CROUCH;
    } else if (routeAllows & BOT_STANCE_PRONE) {
      a = BOT_STANCE_PRONE;
    } else {
      a = routeAllows & BOT_STANCE_STAND ? BOT_STANCE_STAND : BOT_STANCE_CROUCH;
    }
  }
  // 10. Into the command: the highest stance of the set.
  cmd->buttons &= ~(BUTTON_CROUCH | BUTTON_PRONE);
  // No button means standing. A set of 6 presses crouch and a set of 4 presses prone, while
  // brain->stance keeps the whole set.
  if (!(a & BOT_STANCE_STAND)) cmd->buttons |= (a & BOT_STANCE_CROUCH) ? BUTTON_CROUCH : BUTTON_PRONE;
  brain->stance = a;
}

bool SV_BotBlindedReaction(BotBrain* brain, UserCmd* cmd) {
  if ((brain->botFlags & BOT_FLAG_DISABLE_MOVEMENT) || !Bot_Blinded(brain)) {
    brain->stateFlags &= ~(BOT_STATE_BLINDED | BOT_STATE_BLINDED_DIVE);
    return false;
  }
  const int32_t now = Now();
  // The blinded flag marks the first frame, so the dive chance is rolled once per blinding and the
  // bot keeps to one reaction until both flags are cleared.
  if (!(brain->stateFlags & BOT_STATE_BLINDED)) {
    brain->stateFlags |= BOT_STATE_BLINDED;
    if (Chance(Value(brain, BOT_DV_BLIND_DIVE_CHANCE))) brain->stateFlags |= BOT_STATE_BLINDED_DIVE;
  }
  if (brain->stateFlags & BOT_STATE_BLINDED_DIVE) {
    // Renewed each frame, so the dive outlasts the blindness by at most 250 ms unless SV_BotDive
    // extends it.
    brain->diveUntil = now + BOT_BLIND_DIVE_MS;
  } else {
    SV_BotRandomBlindMove(brain, cmd);
  }
  return true;
}
