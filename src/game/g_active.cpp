/*
 * Runs one user command of a game client on the server and holds the helpers that step needs.
 * ClientRunUserCmd fetches the command and hands it to ClientProcessUserCmd, which moves the
 * player, works out the aim, copies the player state onto the entity, acts on the events the move
 * raised, then links the entity and handles touches and use. The order matters: later steps read
 * the origin, box, buttons and event sequence that earlier ones wrote. Sway persists between
 * commands as a packed float array on the client, unpacked into a WeaponMotionState and stored
 * back each time. Event handlers and touches can free the entity, so inUse is tested again after
 * them.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/bot_behaviour.h"
#include "ai/bot/bot_weapons.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "game/g_ai_events.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_melee.h"
#include "game/g_rider.h"
#include "game/g_trace.h"
#include "game/g_use.h"
#include "game/g_weapon_fire.h"
#include "script/scr_vm.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_game.h"

namespace {

constexpr uint32_t G_FIRE_LATCH_BUTTONS = 0x400028u;
// Either of these bits counts as activity in G_CheckInactivity, even with both move axes at zero.
constexpr uint32_t G_ACTIVE_BUTTONS = 0x401u;
constexpr int G_WEAPON_NAME_SIZE = 1024;
// Must stay a power of two: G_HandlePlayerEvents picks a slot by masking with this value minus
// one.
constexpr int G_EVENT_RING = 4;
// The client's stored sway values (see G_FillFireState).
constexpr int SWAY_ANGLE_OFFSET = 0;
constexpr int SWAY_POSITION_OFFSET = 3;
constexpr int SWAY_SPRING_POS = 6;
constexpr int SWAY_SPRING_VEL = 9;
constexpr int SWAY_TURN_ANGLES = 12;
constexpr int SWAY_TURN_POS = 14;
constexpr int SWAY_LAST_VIEW = 16;
// Written by G_StoreFireState but not read back by G_FillFireStateFrom: an output of the motion,
// not part of its carried state.
constexpr int SWAY_RESULT = 19;  // pitch, yaw
constexpr int SWAY_STANCE_SCALE = 21;
// The values are packed without gaps: four groups of three fill 0 to 11, two pairs fill 12 to 15,
// the last view 16 to 18, the result 19 and 20, the stance scale 21, so 22 floats. The assertion
// checks just the total; a group that changes width means moving the offsets after it and changing
// the counts in both G_FillFireStateFrom and G_StoreFireState.
static_assert(SWAY_STANCE_SCALE + 1 == WEAPON_SWAY_VALUES);
// Only frag grenades (offhand class 1) are taken up and thrown back.
constexpr int G_THROWBACK_OFFHAND_CLASS = 1;
// The perk word bit with which a grenade taken up gets its fuse again from its weapon.
constexpr BgPerk G_PERK_GRENADE_REFUSE = static_cast<BgPerk>(2);

// The angles of the rotation axis(first) x axis(second).
void G_ComposeAngles(const float* first, const float* second, float* out) {
  // Both inputs are turned into local matrices before out is written, so out may be the same array
  // as either input. G_UpdateAimAngles relies on this when it composes view into itself.
  Mat33 a, b, m;
  Math_AnglesToAxis(first, a);
  Math_AnglesToAxis(second, b);
  Mat33_Multiply(a, b, m);
  Math_AxisToAngles(m, out);
}

// n counts floats, not bytes, and the two ranges must not overlap.
void G_CopyFloats(const float* from, float* to, int n) { std::memcpy(to, from, sizeof(float) * n); }

// The buttons of a command, with the fire latch that lets held fire buttons count as pressed
// again once all of them were let go.
void G_UpdateButtons(GameClient* client, const UserCmd* cmd) {
  client->oldButtons = client->buttons;
  // With the latch at zero the fire bits are wiped from the old buttons, so a held fire button
  // counts as pressed in each command: old 0x8 becomes 0, and a still held 0x8 gives pressed 0x8.
  // With the latch set, old stays 0x8 and pressed is 0.
  if (!client->fireButtonLatch) client->oldButtons &= ~G_FIRE_LATCH_BUTTONS;
  client->buttons = cmd->buttons;
  // Cleared after the old buttons were masked, so letting go takes effect from the next command
  // on.
  if (!(client->buttons & G_FIRE_LATCH_BUTTONS)) client->fireButtonLatch = 0;
  client->buttonsPressed = ~client->oldButtons & client->buttons;
  // Gathered with OR, so a press stays recorded when the next command no longer has it.
  client->latchedButtons |= client->buttonsPressed;
}

int G_OffhandClass(WeaponValue weapon) { return BG_GetWeaponIntField(weapon, false, WEAPON_KEY_OFFHAND_CLASS); }

// The offhand switch of a throw-back takes up the live grenade the player stands by.
void G_SwitchOffhandEvent(GameEntity* ent, WeaponValue weapon) {
  PlayerState* ps = &ent->client->ps;
  const int n = ps->throwbackEntity;
  if (n < 0 || n >= ENTITYNUM_WORLD) return;
  // The event's weapon must be a frag or the player's own primary offhand; the missile itself is
  // held to the frag class further down.
  if (G_OffhandClass(weapon) != G_THROWBACK_OFFHAND_CLASS && weapon != ps->offHandPrimary) return;
  GameEntity* missile = &G_GetEntities()[n];
  if (!missile->inUse || missile->s.eType != ET_MISSILE) return;
  // A fuse time of zero is refused, since G_PickUpGrenade may derive the time left in the hand
  // from it.
  if (G_OffhandClass(missile->s.weapon) != G_THROWBACK_OFFHAND_CLASS || ps->throwbackFuseTime == 0) return;
  G_PickUpGrenade(ent, missile);
}

// Turns one predicted event into its effect on the server. parm is the event's own value and is
// read as a weapon by the cases that pass it on as one; commandTime reaches just the firing and
// melee cases.
void G_HandlePlayerEvent(GameEntity* ent, uint32_t event, uint32_t parm, int32_t commandTime) {
  switch (event) {
    case EV_SV_FIRE_WEAPON:
    case EV_SV_FIRE_WEAPON_LASTSHOT:
    case EV_SV_FIRE_WEAPON_LEFT:
    case EV_SV_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_SV_FIRE_WEAPON_BALL_PASS:
    case EV_FIRE_VEH_TURRET:
    case EV_FIRE_TURRET:
    case EV_FIRE_SENTRY: G_FireActiveWeapon(ent, commandTime, event); break;
    case EV_FIRE_MELEE_SWIPE:
    case EV_FIRE_MELEE_STAB_END: G_MeleeAttack(ent, commandTime); break;
    case EV_USE_OFFHAND:
    case EV_USE_OFFHAND_THROWBACK: G_UseOffhandWeapon(ent, parm); break;
    case EV_EMPTY_OFFHAND_PRIMARY: G_Notify(ent, "empty_offhand"); break;
    case EV_OFFHAND_END_NOTIFY: G_Notify(ent, "offhand_end"); break;
    case EV_RELOAD_START_NOTIFY: G_Notify(ent, "reload_start"); break;
    case EV_RELOAD_ADDAMMO: G_Notify(ent, "reload"); break;
    case EV_WEAPON_SWITCH_STARTED:
    case EV_WEAPON_SWITCH_STARTED_OFFHAND: G_NotifyWeapon(ent, "weapon_switch_started", parm); break;
    case EV_PULLBACK_WEAPON:
    case EV_PREP_OFFHAND: G_NotifyWeapon(ent, "grenade_pullback", parm); break;
    case EV_PREP_RIOTSHIELD: G_Notify(ent, "raise_riotshield"); break;
    case EV_STARTDEPLOY_RIOTSHIELD: G_Notify(ent, "startdeploy_riotshield"); break;
    case EV_DEPLOY_RIOTSHIELD:
      // Tested before the argument is pushed, so that no parameter is left behind without a notify
      // to consume it.
      if (Scr_IsSystemActive()) {
        Scr_AddBool(1);
        G_NotifyEntityByName(ent, "deploy_riotshield", 1);
      }
      break;
    case EV_DETONATE_BY_EMPTY_THROW:
      // Unlike the other weapon notifies, this one names the weapon the player holds now, not the
      // event's parm.
      G_NotifyWeapon(ent, "detonate", BG_GetPlayerActiveWeapon(&ent->client->ps));
      break;
    case EV_FOOTSTEP_WALK:
    case EV_FOOTSTEP_RUN:
    case EV_FOOTSTEP_SPRINT:
    case EV_JUMP:
    case EV_LANDING_LIGHT:
    case EV_LANDING_MEDIUM:
    case EV_LANDING_HEAVY: G_FootstepAIEvent(ent, event); break;
    case EV_SWITCH_OFFHAND: G_SwitchOffhandEvent(ent, parm); break;
    default:
      // Falling damage belongs to a layer not built yet.
      break;
  }
}

void G_TouchMoveList(GameEntity* ent, const PlayerMoveState* pm) {
  uint16_t list[PMOVE_MAX_TOUCH_ENTITIES];
  int count = 0;
  for (int i = 0; i < pm->numtouch && i < PMOVE_MAX_TOUCH_ENTITIES; i++) {
    // Numbers at or above MAX_GENTITIES name no entity and are dropped before they are narrowed to
    // 16 bits.
    if (pm->touchents[i] < MAX_GENTITIES) list[count++] = static_cast<uint16_t>(pm->touchents[i]);
  }
  if (!count) return;
  SvTouchQuery query;
  // Needs the entity's origin and box as the move left them, so the caller updates both first.
  for (int i = 0; i < 3; i++) query.origin[i] = ent->currentOrigin[i] + ent->box.centre[i];
  query.radius = std::max(ent->box.half[0], ent->box.half[1]);
  // The half height is never less than the radius: half sizes 15, 15, 35 give radius 15 and half
  // height 35, while 15, 15, 10 give 15 and 15.
  query.halfHeight = std::max(query.radius, ent->box.half[2]);
  G_TouchEntityList(ent, &query, list, count);
}

}  // namespace

// args is the number of script parameters the caller has already pushed. With the script system
// off they are cleared here, or they would be left over for a later call.
void G_Notify(GameEntity* ent, const char* name, uint32_t args) {
  if (Scr_IsSystemActive()) {
    G_NotifyEntityByName(ent, name, args);
  } else if (args) {
    Scr_ClearOutParams();
  }
}

void G_NotifyWeapon(GameEntity* ent, const char* name, WeaponValue weapon) {
  // Returns before anything is pushed, so there is nothing to clear, unlike in G_Notify.
  if (!Scr_IsSystemActive()) return;
  char text[G_WEAPON_NAME_SIZE];
  BG_GetWeaponName(weapon, text, sizeof(text));
  Scr_AddString(text);
  G_NotifyEntityByName(ent, name, 1);
}


// Every event raised since oldSequence; at most the ring's four, the older ones lost.
void G_HandlePlayerEvents(GameEntity* ent, uint32_t oldSequence) {
  const PlayerState* ps = &ent->client->ps;
  // Sequences are compared by their low eight bits, so a wrap from 255 to 0 has to be undone by
  // hand below.
  const int32_t current = static_cast<int32_t>(ps->eventSequence & 255);
  int32_t s = std::max(static_cast<int32_t>(oldSequence & 255), current - G_EVENT_RING);
  // An old value far above the current one dates from before the wrap. Old 254 and new 258 give s
  // = 254 and current = 2; 254 is above 66, so s becomes -2 and the loop runs -2 to 1, four
  // events. Old 250 would give -6, which the next clamp raises to -2.
  if (s > current + 64) s -= 256;
  // Across the wrap the old sequence may lie more than a ring behind: the ring holds four.
  s = std::max(s, current - G_EVENT_RING);
  for (; s < current; s++) {
    // The mask also works for a negative s: 256 is a multiple of four, so -2 and 254 both pick
    // slot 2.
    const EntityEventSlot& slot = ps->events[s & (G_EVENT_RING - 1)];
    G_HandlePlayerEvent(ent, slot.event, slot.parm, ent->client->lastServerTime);
    // A handler may have freed the entity; the remaining events then have no one to act on.
    if (!ent->inUse) return;
  }
}

bool G_MoveTypeIsFree(int moveType) { return moveType < 2; }

// Unpacks the stored sway into a fresh state. The arrays are copies, so changes to them are lost
// unless G_StoreFireState writes them back, while state->ps points at the live player state.
static void G_FillFireStateFrom(PlayerState* ps, const float* v, int32_t kickTime, const float* kickParts, int msec,
                                WeaponMotionState* state) {
  const int32_t time = G_GetLevel()->time;
  *state = WeaponMotionState{};
  state->ps = ps;
  state->speed = BG_GetBobSpeed(ps, time);
  // Milliseconds to seconds: 50 becomes 0.05.
  state->frameTime = static_cast<float>(msec) * 0.001f;
  state->stanceSwayScale = v[SWAY_STANCE_SCALE];
  state->time = time;
  state->landTime = kickTime;
  state->landPitch = kickParts[0];
  state->landAmount = kickParts[1];
  G_CopyFloats(v + SWAY_ANGLE_OFFSET, state->angleOffset, 3);
  G_CopyFloats(v + SWAY_POSITION_OFFSET, state->positionOffset, 3);
  G_CopyFloats(v + SWAY_SPRING_POS, state->springPos, 3);
  G_CopyFloats(v + SWAY_SPRING_VEL, state->springVel, 3);
  G_CopyFloats(v + SWAY_TURN_ANGLES, state->swayAngles, 2);
  G_CopyFloats(v + SWAY_TURN_POS, state->swayPos, 2);
  G_CopyFloats(v + SWAY_LAST_VIEW, state->lastViewAngles, 3);
  // The timed state's start and duration are not kept in a named word: no ramp runs.
  state->swayRampStart = 0;
  state->swayRampNow = 0;
  state->swayRampTime = G_SWAY_RAMP_LIMIT;
}

// For callers that need the motion state without advancing the client's stored sway: nothing is
// written back here.
void G_FillFireState(GameEntity* ent, int msec, WeaponMotionState* state) {
  GameClient* client = ent->client;
  G_FillFireStateFrom(&client->ps, client->weaponSway, client->damageKickTime, client->damageKickParts, msec, state);
}

namespace {

// The inverse of G_FillFireStateFrom for the values that carry over. Speed, times and the landing
// kick are left out because they are derived or passed in anew each time; the first two of angles
// go into the result slots.
void G_StoreFireState(float* v, const WeaponMotionState* state, const float* angles) {
  G_CopyFloats(state->angleOffset, v + SWAY_ANGLE_OFFSET, 3);
  G_CopyFloats(state->positionOffset, v + SWAY_POSITION_OFFSET, 3);
  G_CopyFloats(state->springPos, v + SWAY_SPRING_POS, 3);
  G_CopyFloats(state->springVel, v + SWAY_SPRING_VEL, 3);
  G_CopyFloats(state->swayAngles, v + SWAY_TURN_ANGLES, 2);
  G_CopyFloats(state->swayPos, v + SWAY_TURN_POS, 2);
  G_CopyFloats(state->lastViewAngles, v + SWAY_LAST_VIEW, 3);
  G_CopyFloats(angles, v + SWAY_RESULT, 2);
  v[SWAY_STANCE_SCALE] = state->stanceSwayScale;
}

// The angles the player aims with: the kick of the damage and view motion on the view angles,
// in the frame of the entity the player is linked to, and of the kick again while aiming down
// iron sights.
void G_UpdateAim(GameEntity* ent, int msec, float* view) {
  GameClient* client = ent->client;
  G_UpdateAimAngles(&client->ps, client->weaponSway, client->damageKickTime, client->damageKickParts, msec, view);
}

}  // namespace

// Writes the aim to view and also advances sway, so a second call for the same command would step
// the sway twice. It takes plain pointers rather than an entity, and G_UpdateAim passes in the
// client's own fields.
void G_UpdateAimAngles(PlayerState* ps, float* sway, int32_t kickTime, const float* kickParts, int msec, float* view) {
  const int32_t time = G_GetLevel()->time;
  ViewMotionInput input{};
  input.ps = ps;
  input.landTime = kickTime;
  input.time = time;
  input.landPitch = kickParts[0];
  input.landRoll = kickParts[1];
  input.speed = BG_GetBobSpeed(ps, time);
  input.frameTime = static_cast<float>(msec) * 0.001f;
  input.stanceSwayScale = sway[SWAY_STANCE_SCALE];
  float kick[3], aim[3];
  BG_CalcViewMotionAngles(&input, kick);
  for (int i = 0; i < 3; i++) {
    view[i] = kick[i] + ps->viewAngles[i];
    aim[i] = kick[i];
  }
  const int linked = G_LinkedEntity(ps);
  // On a linked player the view angles are relative to that entity, so they are turned by its
  // current angles to become world angles.
  if (linked >= 0 && linked < ENTITYNUM_NONE) {
    G_CopyFloats(G_GetEntities()[linked].currentAngles, aim, 3);
    G_ComposeAngles(view, aim, view);
  }
  WeaponMotionState state;
  G_FillFireStateFrom(ps, sway, kickTime, kickParts, msec, &state);
  float motion[3];
  // The state is passed as writable and stored right after, so that the next command continues
  // from the sway reached here.
  BG_CalcWeaponMotion(-1, &state, nullptr, motion, true);
  G_StoreFireState(sway, &state, motion);
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerInAltMode(ps);
  // Any ADS fraction above zero brings in the whole rotation, not a share of it. Weapons with a
  // scope overlay are left out.
  if (BG_WeaponHasAds(weapon, alt) && ps->adsFraction != 0.0f && !BG_WeaponHasScopeOverlay(weapon, alt)) {
    G_ComposeAngles(aim, view, view);
  }
}

void G_SpawnMantleBlocker(GameEntity* ent, const PlayerMoveState* pm) {
  // The flag comes from this command's move, so a mantle gets its blocker in the command that
  // starts it.
  if (!pm->mantleStarted) return;
  GameEntity* blocker = G_Spawn();
  EntHandle_SetEnt(&blocker->owner, ent);
  blocker->s.otherEntityNum = static_cast<int16_t>(ent->s.number);
  blocker->contents = G_BLOCKER_CONTENTS;
  blocker->clipmask = G_BLOCKER_CONTENTS;
  blocker->svFlags |= 1;
  blocker->s.eType = ET_INVISIBLE;
  blocker->handlerId = G_BLOCKER_HANDLER;
  // ClientProcessUserCmd calls this before it replaces ent->box with the move's bounds, so the
  // blocker takes the box the player had before this move.
  blocker->box = ent->box;
  G_CopyFloats(pm->mantleLedgePoint, blocker->currentOrigin, 3);
  G_CopyFloats(pm->mantleLedgePoint, blocker->s.pos.trBase, 3);
  SV_LinkEntity(blocker);
  // The think waits out the whole mantle plus the configured delay: at level time 10000, with
  // delay 100 and duration 700, it is due at 10800.
  blocker->nextThink = G_GetLevel()->time + Dvar_GetIntByHash(G_DVAR_BLOCKER_DELAY) + pm->mantleDuration;
}

void G_UpdateMissileSteering(GameEntity* ent, const UserCmd* cmd, int msec) {
  PlayerState* ps = &ent->client->ps;
  const int n = G_SteeredMissile(ps);
  // Steering needs both the status flag and a valid missile number; the entity slot may since have
  // been reused, hence the type and weapon tests that follow.
  if (!(ps->statusFlags & G_STEERING_MISSILE) || n < 0 || n >= ENTITYNUM_NONE) return;
  GameEntity* missile = &G_GetEntities()[n];
  if (!missile->inUse || missile->s.eType != ET_MISSILE || missile->s.weapon == 0) return;
  BG_UpdateRemoteSteerAngles(missile->currentAngles, cmd, ps->moveFlags, msec);
  // Steering turns the angles alone; the position is set back to the trajectory's base.
  G_CopyFloats(missile->s.pos.trBase, missile->currentOrigin, 3);
}

void G_PickUpGrenade(GameEntity* ent, GameEntity* missile) {
  PlayerState* ps = &ent->client->ps;
  // The release clears the record: what the player takes over is read first.
  const GameEntity* owner = EntHandle_GetEnt(&missile->owner);
  // A grenade whose owner is gone is credited to the world.
  const int16_t thrower = static_cast<int16_t>(owner ? owner->s.number : ENTITYNUM_WORLD);
  const WeaponValue weapon = missile->s.weapon;
  const auto touch = G_GetEntityHandlers()[missile->handlerId].touch;
  if (touch) touch(missile, ent, 0);
  // Still in use means the touch did not release the grenade, so the player's offhand state is
  // left as it was.
  if (missile->inUse) return;
  G_LastGrenadeThrower(ps) = thrower;
  ps->offHandWeapon = weapon;
  // Without the perk the fuse already recorded for the throw-back goes on; with it the weapon's
  // full fuse replaces it, before the time left is computed.
  if (BG_HasPerkBit(ps->perks, G_PERK_GRENADE_REFUSE)) {
    ps->throwbackFuseTime = BG_GetGrenadeFuseForPlayer(weapon, false, ps);
  }
  // Scaled by the player's weapon speed: 2000 ms at a scale of 1.25 leaves 1600.
  ps->grenadeTimeLeft = static_cast<int32_t>(static_cast<float>(ps->throwbackFuseTime) / BG_GetWeaponSpeedScale(ps));
}

void G_PlayerStateToEntity(GameEntity* ent) {
  PlayerState* ps = &ent->client->ps;
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  // The player's own client plays its events from the player state; everyone else sees them
  // on the entity.
  BG_PlayerStateToEntityStateEvents(ps, &ent->s, GAME_MODULE_GAME);
  ent->s.pos.trType = 3;
  // The base origin belongs to the command's time, not the level's, so the two must be set
  // together.
  ent->s.pos.trTime = ps->commandTime;
  ent->s.pos.trDuration = 50;
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trDelta[i] = ps->velocity[i];
    ent->s.pos.trBase[i] = ps->origin[i];
  }
}

void G_UpdateThirdPersonCamera(GameEntity* ent, const float* viewAngles) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  const float f = ps->adsFraction;
  const bool turret = (ps->eFlags & EF_SEATED) != 0;
  // Uses the fresh press, not the held button, so one press flips the shoulder height once, and
  // just at full ADS. G_UpdateButtons must have run for this command.
  if ((client->buttonsPressed & BUTTON_SPRINT) && f == 1.0f) ps->statusFlags ^= G_THIRD_PERSON_TOGGLE;
  // Slides from 4 to 14 units as ADS goes from 0 to 1, so 9 at half; seated it stays at 14.
  const float side = (turret ? 14.0f : 4.0f) + ((14.0f - (turret ? 14.0f : 4.0f)) * f);
  float up = turret ? 0.0f : -20.0f * f;
  if (ps->statusFlags & G_THIRD_PERSON_TOGGLE) up = -up;
  // Distance behind the eye: -120 at the hip to -60 at full ADS, or -80 when seated. Half ADS on
  // foot gives -90.
  const float back = -120.0f + ((turret ? -80.0f : -60.0f) + 120.0f) * f;
  float eye[3], forward[3], right[3], upAxis[3];
  G_GetPlayerViewOrigin(ps, eye);
  Math_AngleVectors(viewAngles, forward, right, upAxis);
  const Bounds box = {{0, 0, 0}, {4, 4, 4}};
  float to[3], cam[3];
  for (int i = 0; i < 3; i++) to[i] = eye[i] + right[i] * side + upAxis[i] * up;
  TraceResult tr;
  // The camera is placed in two box sweeps, sideways from the eye and then backwards, each stopped
  // at what it hits, to keep it out of walls.
  G_TraceBox(&tr, eye, to, &box, ent->s.number, MASK_PLAYER_ALIVE);
  for (int i = 0; i < 3; i++) cam[i] = eye[i] + tr.fraction * (to[i] - eye[i]);
  for (int i = 0; i < 3; i++) to[i] = cam[i] + forward[i] * back;
  float start[3] = {cam[0], cam[1], cam[2]};
  G_TraceBox(&tr, start, to, &box, ent->s.number, MASK_PLAYER_ALIVE);
  for (int i = 0; i < 3; i++) cam[i] = start[i] + tr.fraction * (to[i] - start[i]);
  float aim[3];
  for (int i = 0; i < 3; i++) to[i] = cam[i] + forward[i] * G_THIRD_PERSON_AIM_LENGTH;
  G_PointTrace(&tr, cam, to, ent->s.number, G_MASK_THIRD_PERSON_AIM, nullptr);
  for (int i = 0; i < 3; i++) aim[i] = cam[i] + tr.fraction * (to[i] - cam[i]);
  // The player aims from the eye but sees from the camera, so the direction is taken from the eye
  // to the point the camera's ray hit.
  float dir[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  float toAim[3];
  Math_VectorToAnglesSigned(dir, toAim);
  for (int i = 0; i < 2; i++) {
    // A hit close to the camera can lie far off the eye's line; the correction is held to 30
    // degrees each way, so an offset of 45 turns the aim by 30.
    const float d = std::clamp(Math_AngleDelta(toAim[i], viewAngles[i]), -30.0f, 30.0f);
    client->kickedViewAngles[i] = viewAngles[i] + d;
  }
}

// Returns 0 just when the client has been dropped, and the caller must then stop work on it. It
// judges client->cmd, so that must already hold the current command.
int G_CheckInactivity(GameClient* client) {
  GameLevel* level = G_GetLevel();
  const int t = Dvar_GetIntByHash(G_DVAR_INACTIVITY);
  if (t == 0) {
    // With the limit off the deadline still moves along, so turning it on later does not drop
    // anyone at once.
    client->inactivityTime = level->time + 60000;
    client->inactivityWarning = 0;
    return 1;
  }
  const bool idle = client->sessionstate != G_SESSION_SPECTATOR && client->cmd.forwardmove == 0 &&
                    client->cmd.rightmove == 0 && !(client->cmd.buttons & G_ACTIVE_BUTTONS);
  if (!idle) {
    client->inactivityTime = level->time + t * 1000;
    client->inactivityWarning = 0;
    return 1;
  }
  const int n = client->ps.clientNum;
  // Stops before both the drop and the warning, so a local client gets neither.
  if (client->localClient) return 1;
  if (level->time > client->inactivityTime) {
    SV_DropClientNum(n, "GAME_DROPPEDFORINACTIVITY");
    return 0;
  }
  // The flag makes this one warning per idle spell; any activity clears it.
  if (level->time > client->inactivityTime - G_INACTIVITY_WARNING_MSEC && !client->inactivityWarning) {
    client->inactivityWarning = 1;
    static const char kKey[] = "GAME_INACTIVEDROPWARNING";
    char warning[16];
    const int slot = Com_FindGameMessageSlot(kKey, static_cast<int>(sizeof(kKey) - 1));
    const char* text = kKey;
    if (slot >= 0) {
      // A known message is sent as its slot number, such as -12-, instead of the full key; without
      // a slot the key itself goes out.
      std::snprintf(warning, sizeof(warning), "-%d-", slot);
      text = warning;
    }
    char command[64];
    std::snprintf(command, sizeof(command), "%c \"%s\"", 'c', text);
    SV_GameSendServerCommand(n, 0, command);
  }
  return 1;
}

void ClientProcessUserCmd(GameEntity* ent, UserCmd* cmd) {
  GameClient* client = ent->client;
  if (!client || client->connected != G_CONNECTION_CONNECTED) return;
  GameLevel* level = G_GetLevel();
  PlayerState* ps = &client->ps;
  // A command may not run ahead of the level. This changes the caller's copy, which for
  // ClientRunUserCmd is client->cmd itself.
  if (cmd->serverTime > level->time) cmd->serverTime = level->time;
  int msec = cmd->serverTime - ps->commandTime;
  // A command no newer than the last one run is skipped, unless the player state's client number
  // differs from the entity's own.
  if (msec < 1 && ps->clientNum == ent->s.number) return;
  // Caps the step for the aim and the missile steering; the move takes its times from pm and is
  // not limited by this value.
  if (msec > G_MAX_COMMAND_MSEC) msec = G_MAX_COMMAND_MSEC;
  if (client->sessionstate == G_SESSION_INTERMISSION) {
    client->oldButtons = client->buttons;
    client->buttons = cmd->buttons;
    // Intermission still records fresh presses, but nothing moves and the fire latch is not
    // consulted.
    client->latchedButtons |= client->buttons & ~client->oldButtons;
    return;
  }
  if (!G_CheckInactivity(client)) return;
  if (client->sessionstate == G_SESSION_SPECTATOR) {
    G_SpectatorCommand(ent, cmd);
    return;
  }
  G_UpdateButtons(client, cmd);
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps;
  pm.cmd = *cmd;
  pm.oldcmd = client->oldCmd;
  pm.tracemask = ps->pm_type >= PM_TYPE_DEAD ? MASK_PLAYER_DEAD : MASK_PLAYER_ALIVE;
  pm.gameModule = GAME_MODULE_GAME;
  std::memcpy(client->oldOrigin, ps->origin, sizeof(client->oldOrigin));
  ps->speed = G_MOVE_SPEED;
  // Must be read before the move, which raises events; the difference afterwards tells which ones
  // are new.
  const uint32_t oldSequence = ps->eventSequence;
  BG_PlayerMove(&pm);
  float view[3];
  G_UpdateAim(ent, msec, view);
  if (BG_IsThirdPerson(ps)) {
    G_UpdateThirdPersonCamera(ent, view);
  } else {
    client->kickedViewAngles[0] = view[0];
    client->kickedViewAngles[1] = view[1];
  }
  G_SpawnMantleBlocker(ent, &pm);
  if (ps->eventSequence != oldSequence) {
    ent->eventTime = level->time;
    ent->lastEventTime = level->time;
  }
  // Done before the events are handled, so their handlers see the entity's state as of this move.
  G_PlayerStateToEntity(ent);
  ent->box = pm.bounds;
  G_HandlePlayerEvents(ent, oldSequence);
  if (!ent->inUse) return;
  SV_LinkEntity(ent);
  std::memcpy(ent->currentOrigin, ps->origin, sizeof(ent->currentOrigin));
  G_UpdateRiderGround(ent, false);
  // A walking player's entity turns by yaw alone, so looking up or down does not tilt it. A seated
  // one keeps the angles it has.
  if (!(ps->eFlags & EF_SEATED)) {
    ent->currentAngles[0] = 0.0f;
    ent->currentAngles[1] = ps->viewAngles[1];
    ent->currentAngles[2] = 0.0f;
  }
  G_TouchMoveList(ent, &pm);
  Player_UpdateActivate(ent);
  if (!ent->inUse) return;
  // Tested again because events may have been raised since the first check.
  if (ps->eventSequence != oldSequence) ent->eventTime = level->time;
  client->moveResult = pm.stanceChanged;
  G_UpdateMissileSteering(ent, cmd, msec);
}

void ClientRunUserCmd(int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  GameEntity* ent = &G_GetEntities()[clientNum];
  GameClient* client = ent->client;
  if (!client) return;
  // Paired with the removal at the end; an early return added in between would leave the context
  // installed.
  G_InstallGameContext();
  // Saved before the fetch overwrites it, as the move compares the two commands.
  client->oldCmd = client->cmd;
  SV_GetLastUsercmd(clientNum, &client->cmd);
  client->lastCmdLevelTime = G_GetLevel()->time;
  ClientProcessUserCmd(ent, &client->cmd);
  G_RemoveGameContext();
}

void G_SetClientCommandTime(int clientNum, int32_t time) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  GameClient* client = G_GetClient(clientNum);
  const int32_t levelTime = G_GetLevel()->time;
  // A time too far behind is pulled up to the slack's edge: with a slack of 200 and the level at
  // 5000, 4900 is kept and 4000 becomes 4800.
  const int32_t t = levelTime - time <= G_COMMAND_TIME_SLACK ? time : levelTime - G_COMMAND_TIME_SLACK;
  // The time does not step back while it is behind the level. A stored time ahead of the level can
  // still be lowered to one at or past it.
  if (t < client->lastServerTime && t < levelTime) return;
  client->lastServerTime = t;
}

void G_NotifyWeaponSwitchInvalid(int clientNum, WeaponValue weapon) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  G_NotifyWeapon(&G_GetEntities()[clientNum], "weapon_switch_invalid", weapon);
}

void G_ReportShot(int clientNum, uint32_t event) {
  // The limit is the entity count, not the client count, because agents report shots here too.
  if (!G_IsReportedShot(event) || clientNum < 0 || clientNum >= MAX_GENTITIES) return;
  GameEntity* ent = &G_GetEntities()[clientNum];
  if (SV_BotIsBot(clientNum) && ent->client) {
    // The shot's view kick as the shared rules give it, for the bot's aim to ride out.
    float gunKick[2] = {}, viewKick[3] = {}, speeds[2] = {};
    // A local seed from the command time: the same command gives the same kick, and no shared
    // random state is advanced.
    uint32_t seed = static_cast<uint32_t>(ent->client->ps.commandTime);
    const bool left = event == EV_FIRE_WEAPON_LEFT || event == EV_FIRE_WEAPON_LASTSHOT_LEFT;
    BG_GetWeaponFireKick(&ent->client->ps, gunKick, viewKick, speeds, &seed, left ? 1 : 0);
    SV_BotRecordWeaponKick(clientNum, viewKick, speeds);
  }
  if (!SV_IsAgent(ent)) return;
  float start[3], dir[3];
  // Without a view for the shot there is no line to report.
  if (!G_GetShotView(ent, start, dir)) return;
  SV_AgentNoteShot(ent, start, dir);
}
