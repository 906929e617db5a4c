/*
 * Drives the server's script agents through each frame, giving player-like ones a command from the
 * bot brain where a player would send one. For each live slot a command is built and recorded,
 * then run through the shared player movement; the result is copied to the entity state, its
 * events are handled, the entity is linked and what it bumped into is touched. Agents with an
 * animation class skip that path, and animated agents have a movement pass of their own. A later
 * end-of-frame pass publishes looks, health and team, and turns gathered damage into view kick.
 * Slot, agent record and client data describe the same agent and are looked up together. Event and
 * touch handlers can free the agent midway, so inUse is checked again after them.
 */
#include "ai/agent_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_record.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_ai_events.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_damage.h"
#include "game/g_death.h"
#include "game/g_dynent.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_melee.h"
#include "game/g_model.h"
#include "game/g_player_anim.h"
#include "game/g_records.h"
#include "game/g_spectator.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "physics/phys_hitloc.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

// The agent keeps the weapon motion as a client does.
static_assert(AGENT_SWAY_VALUES == WEAPON_SWAY_VALUES);

// Must be a power of two, because SV_AgentProcessEvents uses EVENT_RING - 1 as an index mask.
constexpr int EVENT_RING = BG_EVENT_RING_SIZE;
constexpr uint32_t AGENT_SCRIPT_BUTTONS = BUTTON_PRONE | BUTTON_CROUCH | 0x8;
// Shares bit 0x8 with AGENT_SCRIPT_BUTTONS, so a button kept for a script can also count as a use
// button.
constexpr uint32_t AGENT_USE_BUTTONS = 0x400028;
// Leaves out 0x2000000 and 0x4000, the contents bits of player-like and animated agents, so a dead
// agent's move is not stopped by either.
constexpr uint32_t AGENT_DEAD_TRACE_MASK = 0xFDFFBFFF;
constexpr uint32_t AGENT_STATUS_CLEARED = 0x1000 | 0x10000 | 0x20000;
constexpr uint32_t AGENT_TRIGGER_CONTENTS = 0x405C0008;
constexpr float AGENT_TRIGGER_RAISE = 20.0f;
constexpr int16_t AGENT_SPEED = 190;
constexpr int16_t AGENT_GRAVITY = 800;
constexpr uint32_t BRAIN_WARNING_FLAGS = 0x20 | 0x40;
constexpr uint32_t BRAIN_DROP_PATH = 0x8;
constexpr uint8_t HANDLER_AGENT = 22;
constexpr uint32_t WEAPON_TYPE_RIOTSHIELD = 4;
// The obstacle push looks a tenth of a second ahead along the velocity.

GameEntity* G_Entity(int n) { return &G_GetEntities()[n]; }

// The agent of a slot in use, with its records.
GameEntity* SlotEntity(int slot) {
  // Checks the slot, the entity, its agent record and its client data, which lets the frame loops
  // use ent->agent and the client without null checks.
  const AgentSlot* s = SV_AgentSlotByIndex(slot);
  if (!s || s->entityNum == AGENT_ENTITY_NONE || !s->ent) return nullptr;
  GameEntity* ent = s->ent;
  return ent->inUse && ent->agent && SV_AgentClientByIndex(slot) ? ent : nullptr;
}

// An animated agent taking part: visible, with a sentient on the axis or allies team (the bots'
// combatant test counts player-like agents only).
bool AnimatedAgentInPlay(const GameEntity* ent) {
  // A missing sentient counts as team 0, which fails the test for team 1 or 2 below.
  const uint32_t team = ent->sentient ? ent->sentient->team : 0;
  return SV_AgentMoveBlock(ent) && ent->s.eType != ET_INVISIBLE && (team == 1 || team == 2);
}

// True for an agent whose animation comes from an animation class; SV_AgentsFrame builds no
// command for it.
bool UsesAnimClass(const GameEntity* ent) {
  const ClientInfo* ci = G_GetClientAnimInfo(ent->s.number);
  return ci && ci->animClassCharacter;
}

// The command keeps the player state's current weapon and holds no second one.
void DeadCommand(UserCmd* cmd, const PlayerState* ps) {
  // Touches just the two weapon fields, so movement already written to the command survives. The
  // path for agents off the node graph relies on this when it calls here after SV_BotEvadeMove.
  cmd->weapon = ps->weapon;
  cmd->offHandWeapon = WeaponValue{};
}

// "sv_paused" of any type (the console makes it a text); missing, the server runs.
bool ServerPaused() { return Dvar_GetIntAnyByHash(Dvar_HashName("sv_paused")) != 0; }

void NotifyBool(GameEntity* ent, const char* name, bool value) {
  // Leaves before the value is pushed, as without a running script system no notify would consume
  // it.
  if (!Scr_IsSystemActive()) return;
  Scr_AddBool(value ? 1 : 0);
  G_NotifyEntityByName(ent, name, 1);
}

// The grenade in hand went off: the thrower of record, else the agent itself, kills it.
void GrenadeSuicide(GameEntity* ent, PlayerState* ps, WeaponValue weapon) {
  // Health is zeroed in both the entity and the player state before the die handler runs, so the
  // handler finds the agent already dead.
  ent->health = 0;
  ps->stats[0] = 0;
  if (ent->s.eType != ET_PLAYER && ent->s.eType != ET_AGENT) return;
  const EntityCallbackSet* row = &G_GetEntityHandlers()[ent->handlerId % ENTITY_HANDLER_COUNT];
  if (!row->die) return;
  const int other = ps->psMember024;
  GameEntity* killer = ent;
  uint32_t means = MOD_SUICIDE;
  // The number is range-checked before it indexes the entity array; without a usable one the agent
  // counts as its own killer and the means stays suicide.
  if (other != ENTITYNUM_NONE && other >= 0 && other < MAX_GENTITIES) {
    killer = G_Entity(other);
    means = MOD_GRENADE;
  }
  static constexpr float noDir[3] = {};
  row->die(ent, killer, killer, 100000, means, weapon, false, noDir, HITLOC_NONE, 0);
}

}  // namespace

// Hands each touched entity on once, though a move may bump into the same one several times:
// contacts 3, 7, 3 become the list 3, 7.
void SV_AgentTouchMoveList(GameEntity* ent, const PlayerMoveState* pm) {
  uint16_t list[PMOVE_MAX_TOUCH_ENTITIES];
  int count = 0;
  for (int i = 0; i < pm->numtouch && i < PMOVE_MAX_TOUCH_ENTITIES; i++) {
    bool seen = false;
    for (int j = 0; j < count; j++) seen |= list[j] == pm->touchents[i];
    // Numbers from MAX_GENTITIES up are dropped before the value is narrowed to 16 bits.
    if (!seen && pm->touchents[i] < MAX_GENTITIES) list[count++] = static_cast<uint16_t>(pm->touchents[i]);
  }
  if (!count) return;
  SvTouchQuery query;
  for (int i = 0; i < 3; i++) query.origin[i] = ent->currentOrigin[i] + ent->box.centre[i];
  query.radius = std::max(ent->box.half[0], ent->box.half[1]);
  // Keeps the query shape at least as tall as it is wide: half sizes 15, 15, 10 give radius 15 and
  // half height 15.
  query.halfHeight = std::max(query.radius, ent->box.half[2]);
  G_TouchEntityList(ent, &query, list, count);
}

void SV_AgentsFrame() {
  // Pairs with the removal after the loop, so skipped agents use continue and nothing in the loop
  // returns early.
  G_InstallGameContext();
  for (int slot = 0; slot < AGENT_MAX_AGENTS; slot++) {
    GameEntity* ent = SlotEntity(slot);
    if (!ent || !Bot_IsLiveCombatant(ent) || UsesAnimClass(ent)) continue;
    UserCmd cmd;
    SV_AgentBuildCommand(slot, &cmd);
    Bot_AdvanceThinkTurn(ent->s.number);
    SV_AgentRunCommand(slot, &cmd);
  }
  G_RemoveGameContext();
}

// The slot must be in use with its entity and agent record set, which SV_AgentsFrame has checked
// through SlotEntity.
void SV_AgentBuildCommand(int slot, UserCmd* cmd) {
  const AgentSlot* s = SV_AgentSlotByIndex(slot);
  GameEntity* ent = s->ent;
  AgentRecord* agent = ent->agent;
  *cmd = s->cmd;
  // The other fields carry over from the last command, but buttons start at zero so that none
  // stays pressed unless it is set again below.
  cmd->buttons = 0;
  BotBrain* brain = BotBrain_ForEntity(ent);
  const int32_t now = G_GetLevel()->time;
  Sentient* sentient = ent->sentient;
  if (brain && sentient && sentient->team != TEAM_FREE && sentient->team != TEAM_SPECTATOR && !ServerPaused()) {
    if (agent->flags & AGENT_FLAG_SCRIPT_BUTTONS) {
      // SV_AgentRunCommand stores the finished command back in the slot, so a crouch set by a
      // script is copied from frame to frame until the slot's command is changed.
      cmd->buttons |= s->cmd.buttons & AGENT_SCRIPT_BUTTONS;
      // Moving the reset time along while the brain does not run keeps the pause from counting as
      // elapsed time for it.
      brain->lastResetTime = now;
    } else if (ent->health < 1) {
      DeadCommand(cmd, &agent->ps);
    } else if (Sentient_GetNearestNode(sentient)) {
      SV_BotBrainFrame(brain, cmd);
    } else {
      // Off the node graph the brain only strafes and evades.
      SV_BotUpdateStrafe(brain);
      SV_BotEvadeMove(brain, cmd);
      DeadCommand(cmd, &agent->ps);
    }
  } else if (brain) {
    brain->lastResetTime = now;
  }
  if (brain) {
    // Cleared after the brain had its turn, so a warning raised between frames lasts through the
    // next build, whether or not the brain ran in it.
    brain->stateFlags &= ~BRAIN_WARNING_FLAGS;
    if (brain->stateFlags & BRAIN_DROP_PATH) SV_BotClearPathState(brain);
    SV_BotNotifyButtons(brain, cmd);
  }
  // This is the server clock, not level time: SV_AgentRunCommand limits how far it may lag behind
  // level time, and SV_AgentClientThink caps it at level time.
  cmd->serverTime = g_svs.time;
}

void SV_AgentRunCommand(int slot, UserCmd* cmd) {
  AgentSlot* s = SV_AgentSlotByIndex(slot);
  AgentClient* t = SV_AgentClientByIndex(slot);
  GameEntity* ent = s->ent;
  AgentRecord* agent = ent->agent;
  const int32_t now = G_GetLevel()->time;
  if (agent->flags & AGENT_FLAG_USE_BUTTONS) {
    t->oldButtons = agent->buttons;
    // Without heldUse, use buttons are removed from the old state and so count as newly pressed on
    // each command: old 0x20 and current 0x20 give new 0x20. With heldUse set the same input gives
    // 0 until release.
    if (!t->heldUse) t->oldButtons &= ~AGENT_USE_BUTTONS;
    agent->buttons = cmd->buttons;
    // The hold ends when none of the use buttons is down; letting go of one while another is held
    // does not end it.
    if (!(cmd->buttons & AGENT_USE_BUTTONS)) t->heldUse = 0;
    t->newButtons = agent->buttons & ~t->oldButtons;
  }
  // Stored before the time is adjusted below, so the slot keeps the command's time as it was
  // built.
  s->cmd = *cmd;
  if (cmd->serverTime < now - AGENT_COMMAND_LAG_MSEC) cmd->serverTime = now - AGENT_COMMAND_LAG_MSEC;
  // The previous command must be saved before it is overwritten, since the movement compares the
  // two.
  t->oldCmd = t->cmd;
  t->cmd = *cmd;
  // The time normally moves forward, but a command ahead of level time is taken even if it is
  // smaller: with last 5000, now 4750 and command 4800, it becomes 4800.
  if (cmd->serverTime > t->lastCmdTime || cmd->serverTime > now) t->lastCmdTime = cmd->serverTime;
  SV_AgentClientThink(ent, cmd);
}

void SV_AgentClientThink(GameEntity* ent, UserCmd* cmd) {
  AgentRecord* agent = ent->agent;
  AgentClient* client = SV_AgentClientForEntity(ent);
  PlayerState* ps = &agent->ps;
  const int32_t now = G_GetLevel()->time;
  if (cmd->serverTime > now) cmd->serverTime = now;
  ps->speed = AGENT_SPEED;
  // The clamp covers a command older than the player state (0 ms) and a long gap. This duration
  // feeds the weapon sway; the movement gets the whole command.
  const int msec = std::clamp(cmd->serverTime - ps->commandTime, 0, AGENT_THINK_MAX_MSEC);
  // Taken before the move, because SV_AgentProcessEvents needs it to tell which events the move
  // added.
  const uint32_t oldSequence = ps->eventSequence;
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps;
  pm.cmd = *cmd;
  pm.oldcmd = client->oldCmd;
  pm.tracemask = ent->clipmask;
  if (ps->pm_type >= PM_TYPE_DEAD) pm.tracemask &= AGENT_DEAD_TRACE_MASK;
  pm.gameModule = GAME_MODULE_GAME;
  BG_PlayerMove(&pm);
  SV_AgentUpdateWeaponSway(ent, static_cast<float>(msec) / 1000.0f);
  if (ps->eventSequence != oldSequence) {
    ent->eventTime = now;
    ent->lastEventTime = now;
  }
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  BG_PlayerStateToEntityStateEvents(ps, &ent->s, GAME_MODULE_GAME);
  for (int i = 0; i < 3; i++) ent->currentOrigin[i] = ent->s.pos.trBase[i];
  // The move can change the box, for example by crouching, so it is copied before linking and
  // before SV_AgentTouchMoveList sizes its query from it.
  ent->box = pm.bounds;
  SV_AgentProcessEvents(ent, oldSequence);
  // An event such as a grenade suicide can end in the agent being freed, after which its player
  // state must not be used.
  if (!ent->inUse) return;
  SV_LinkEntity(ent);
  SV_AgentTouchMoveList(ent, &pm);
  if (!ent->inUse) return;
  // Read from the player state after the touches, so an origin changed there by a touch handler is
  // the one kept.
  for (int i = 0; i < 3; i++) ent->currentOrigin[i] = ps->origin[i];
  // The body turns by yaw alone; pitch stays in the view angles, so looking up or down does not
  // tilt the entity.
  ent->currentAngles[0] = 0.0f;
  ent->currentAngles[1] = ps->viewAngles[1];
  ent->currentAngles[2] = 0.0f;
}

void SV_AgentUpdateWeaponSway(GameEntity* ent, float frameTime) {
  AgentClient* client = SV_AgentClientForEntity(ent);
  const float kick[2] = {client->kickPitch, client->kickYaw};
  float aim[3];
  // Seconds are turned back into milliseconds by rounding, as truncation could turn a float just
  // below 50 into 49.
  G_UpdateAimAngles(&ent->agent->ps, client->sway, client->damageTime, kick,
                    static_cast<int>(std::lround(frameTime * 1000.0f)), aim);
  client->aimPitch = aim[0];
  client->aimYaw = aim[1];
}

void SV_AgentProcessEvents(GameEntity* ent, uint32_t oldEventSequence) {
  PlayerState* ps = &ent->agent->ps;
  const int32_t current = static_cast<int32_t>(ps->eventSequence & 255);
  int32_t s = std::max(static_cast<int32_t>(oldEventSequence & 255), current - EVENT_RING);
  // Sequences are compared by their low 8 bits, so a wrap needs undoing: old 254 and current 2
  // give s = -2, and the loop handles -2, -1, 0 and 1. The index mask maps the negative values to
  // the right ring entries.
  if (s > current + 64) s -= 256;
  for (; s < current; s++) {
    const EntityEventSlot& e = ps->events[s & (EVENT_RING - 1)];
    SV_AgentEvent(ent, ps, e.event, e.parm, SV_AgentClientForEntity(ent)->lastCmdTime);
    if (!ent->inUse) return;
  }
}

void SV_AgentEvent(GameEntity* ent, PlayerState* ps, uint32_t event, uint32_t eventParm, int32_t lastCommandTime) {
  switch (event) {
    case EV_EMPTY_OFFHAND_PRIMARY: G_Notify(ent, "empty_offhand"); break;
    case EV_OFFHAND_END_NOTIFY: G_Notify(ent, "offhand_end"); break;
    case EV_RELOAD_START_NOTIFY: G_Notify(ent, "reload_start"); break;
    case EV_RELOAD_ADDAMMO: G_Notify(ent, "reload"); break;
    case EV_WEAPON_SWITCH_STARTED:
    case EV_WEAPON_SWITCH_STARTED_OFFHAND: G_NotifyWeapon(ent, "weapon_switch_started", eventParm); break;
    case EV_PULLBACK_WEAPON:
    case EV_PREP_OFFHAND: G_NotifyWeapon(ent, "grenade_pullback", eventParm); break;
    case EV_SV_FIRE_WEAPON:
    case EV_SV_FIRE_WEAPON_LASTSHOT:
    case EV_SV_FIRE_WEAPON_LEFT:
    case EV_SV_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_SV_FIRE_WEAPON_BALL_PASS:
    case EV_FIRE_VEH_TURRET:
    case EV_FIRE_TURRET:
    case EV_FIRE_SENTRY: G_FireActiveWeapon(ent, lastCommandTime, event); break;
    case EV_FIRE_MELEE_SWIPE:
    case EV_FIRE_MELEE_STAB_END: G_MeleeAttack(ent, lastCommandTime); break;
    case EV_USE_OFFHAND:
    case EV_USE_OFFHAND_THROWBACK: G_UseOffhandWeapon(ent, eventParm); break;
    case EV_PREP_RIOTSHIELD: G_Notify(ent, "raise_riotshield"); break;
    case EV_LOWER_RIOTSHIELD:
      // Lowering is reported just while the shield is still the active weapon; the script hears
      // the same notify as for deploying, with false.
      if (BG_GetWeaponType(BG_GetPlayerActiveWeapon(ps), false) == WEAPON_TYPE_RIOTSHIELD) {
        NotifyBool(ent, "deploy_riotshield", false);
      }
      break;
    case EV_STARTDEPLOY_RIOTSHIELD: G_Notify(ent, "startdeploy_riotshield"); break;
    case EV_DEPLOY_RIOTSHIELD: NotifyBool(ent, "deploy_riotshield", true); break;
    case EV_GRENADE_SUICIDE: GrenadeSuicide(ent, ps, eventParm); break;
    case EV_DETONATE_BY_EMPTY_THROW: G_NotifyWeapon(ent, "detonate", BG_GetPlayerActiveWeapon(ps)); break;
    case EV_LANDING_PAIN:
      if (ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT) {
        const int percent = static_cast<int>(eventParm & 0xFF);
        // The event carries a percentage of maximum health: 20 with a maximum of 150 gives 30
        // damage. The fraction is cut off, so 1 percent of 50 gives 0 and no damage is dealt.
        const int damage = static_cast<int>(static_cast<float>(SV_AgentClientForEntity(ent)->maxHealth) *
                                            static_cast<float>(percent) / 100.0f);
        if (percent > 0 && damage > 0) {
          G_DamageEntity(ent, nullptr, nullptr, nullptr, nullptr, damage, 0, MOD_FALLING, WeaponValue{}, false,
                         HITLOC_NONE, 0, 0, 0);
        }
      }
      break;
    case EV_FOOTSTEP_WALK:
    case EV_FOOTSTEP_RUN:
    case EV_FOOTSTEP_SPRINT:
    case EV_JUMP:
    case EV_LANDING_LIGHT:
    case EV_LANDING_MEDIUM:
    case EV_LANDING_HEAVY: G_FootstepAIEvent(ent, event); break;
    default: break;
  }
}

// Shows the damage gathered since the last call as blend, kick and direction, then clears the
// totals so that a hit is shown once.
void SV_AgentDamageFeedback(GameEntity* ent) {
  AgentClient* t = SV_AgentClientForEntity(ent);
  PlayerState* ps = &ent->agent->ps;
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  const int32_t now = G_GetLevel()->time;
  if (now - t->damageTime > AGENT_DAMAGE_FEEDBACK_MSEC) ps->damageCount = 0;
  // Absorbed damage counts when none got through; the two are not added together.
  const int damage = t->damageTaken > 0 ? t->damageTaken : t->damageAbsorbed;
  // Also keeps the division below from dividing by zero when no maximum health is set.
  if (t->maxHealth <= 0 || damage <= 0) return;
  // Damage as a percentage of maximum health, capped so that it fits the byte it is stored in: 30
  // of 150 gives 20.
  const int count = std::min(damage * 100 / t->maxHealth, 127);
  // The count is added twice, each time capped at 255, so a count of 20 raises the blend by 40.
  for (int i = 0; i < 2; i++) ps->damageBlend = std::min(ps->damageBlend + static_cast<float>(count), 255.0f);
  // A count of 20 gives 4, which is lifted to the minimum of 5; a count of 100 gives 20. The
  // player state's scale is applied after the clamp.
  const float kick = std::clamp(static_cast<float>(count) * 0.2f, 5.0f, 90.0f) * ps->viewKickScale;
  if (t->damageFromWorld) {
    t->kickPitch = -kick;
    t->kickYaw = 0.0f;
    // A hit from the world has no direction, so both direction bytes are set to 255 and the kick
    // is pure pitch.
    ps->damageYaw = ps->damagePitch = 255;
    t->damageFromWorld = 0;
  } else {
    float forward[3], right[3], up[3], angles[3];
    Math_AngleVectors(ps->viewAngles, forward, right, up);
    t->kickPitch = Vec3_Dot(t->damageDir, forward) * kick;
    t->kickYaw = -Vec3_Dot(t->damageDir, right) * kick;
    Math_VectorToAngles(t->damageDir, angles);
    // Packs degrees into a byte: 90 becomes 63, as 63.75 is cut off.
    ps->damagePitch = static_cast<uint8_t>(static_cast<int>(angles[0] / 360.0f * 255.0f));
    ps->damageYaw = static_cast<uint8_t>(static_cast<int>(angles[1] / 360.0f * 255.0f));
  }
  ps->damageEvent++;
  ps->damageFlags &= ~1u;
  ps->damageCount = static_cast<uint8_t>(count);
  t->damageTaken = 0;
  t->damageAbsorbed = 0;
  t->damageTime = now - 20;
}

// The agent state names the body, the attachments and their tags by index, as a client record
// does for a player.
int SV_AgentUpdateAppearance(GameEntity* ent) {
  AgentState* st = &ent->agent->state;
  st->asMember01 = ent->modelIndex;
  static_assert(offsetof(AgentState, asMember39) - offsetof(AgentState, asMember20) == 19 * sizeof(uint16_t));
  static_assert(sizeof(ent->attachModelNames) == 20 * sizeof(uint16_t));
  // One copy fills 20 consecutive 16-bit fields, asMember20 to asMember39. The assertions above
  // stop the build if the layout or the number of attachments changes.
  std::memcpy(&st->asMember20, ent->attachModelNames, sizeof(ent->attachModelNames));
  static_assert(offsetof(AgentState, asMember18) - offsetof(AgentState, asMember03) == G_MAX_ATTACHMENT_TAGS - 1);
  uint8_t* tags = &st->asMember03;
  for (int i = 0; i < G_MAX_ATTACHMENT_TAGS; i++) {
    const uint32_t tag = ent->attachTagNames[i];
    // Index 0 stands for no tag, so tags of removed attachments are reset as well.
    tags[i] = tag ? static_cast<uint8_t>(G_TagNameIndex(SL_ConvertToString(tag))) : 0;
  }
  return G_SyncCharacterInfo(ent) ? 1 : 0;
}

void SV_AgentEndFrame(GameEntity* ent) {
  AgentRecord* agent = ent->agent;
  AgentClient* client = SV_AgentClientForEntity(ent);
  PlayerState* ps = &agent->ps;
  // Runs before the in-play test, so an agent out of play keeps its appearance data current too.
  const bool appearanceChanged = SV_AgentUpdateAppearance(ent) != 0;
  // Chosen from health every frame, so an agent that dies or is revived changes handlers here
  // without further steps.
  ent->handlerId = ent->health <= 0 ? ENTITY_HANDLER_DEAD_AGENT : HANDLER_AGENT;
  // Out of play, the agent is made invisible and without contents, and the rest is skipped; the
  // assignments after this block undo that once the flag is set again.
  if (!(agent->flags & AGENT_FLAG_IN_PLAY)) {
    client->aimPitch = client->aimYaw = 0.0f;
    ent->svFlags = static_cast<uint8_t>((ent->svFlags & ~2u) | 1u);
    ent->contents = 0;
    ent->s.eType = ET_INVISIBLE;
    SV_LinkEntity(ent);
    return;
  }
  ent->svFlags = static_cast<uint8_t>((ent->svFlags & ~1u) | 2u);
  ent->contents = AGENT_CONTENTS_PLAYER_LIKE;
  SV_LinkEntity(ent);
  ps->gravity = AGENT_GRAVITY;
  if (ent->sentient) AgentState_Team(&agent->state) = static_cast<int32_t>(ent->sentient->team);
  ps->statusFlags = (ps->statusFlags & ~AGENT_STATUS_CLEARED) | AGENT_PS_STATUS_AGENT;
  // Entity health is the source and the player state the copy; it must be current before the
  // conversion to entity state below.
  ps->stats[0] = ent->health;
  if (agent->flags & AGENT_FLAG_SCRIPT_BUTTONS) {
    ps->moveFlags |= PMF_FROZEN;
  } else {
    ps->moveFlags &= ~PMF_FROZEN;
  }
  // Computed before this frame's damage is added to the blend, so a new hit reaches the flash one
  // frame later.
  client->damageFlash = ps->damageBlend / 255.0f;
  SV_AgentDamageFeedback(ent);
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  ent->s.eType = ET_AGENT;
  if (ClientInfo* ci = G_GetClientAnimInfo(ent->s.number)) {
    // A model set and attachments made this frame reach the model instance here, in one rebuild.
    if (appearanceChanged) G_UpdateEntityModel(ent);
    // The set-up builds the instance the first time (from the character record's model).
    BG_SetupPlayerWeaponModels(ent->s.number, Com_GetServerDObjForEntity(ent), &ent->s, ci, ent->attachIgnoreCollision);
    // Fetched anew because the calls above may have built or rebuilt the instance, which would
    // leave an older pointer stale.
    ci->dobj = Com_GetServerDObjForEntity(ent);
    G_UpdateClientAnimation(ent, ci);
  }
}

void SV_AgentTouchTriggers(GameEntity* ent) {
  AgentRecord* agent = ent->agent;
  if (!(agent->flags & AGENT_FLAG_IN_PLAY) || agent->ps.pm_type >= 2) return;
  Bounds box = ent->absBounds;
  for (int i = 0; i < 3; i++) {
    // Shifting the centre and growing the half size by 10 each leaves the lower side in place and
    // moves the upper side out by 20, on all three axes.
    box.centre[i] += AGENT_TRIGGER_RAISE * 0.5f;
    box.half[i] += AGENT_TRIGGER_RAISE * 0.5f;
  }
  uint16_t list[MAX_GENTITIES];
  const int count = CM_AreaEntities(&box, list, MAX_GENTITIES, AGENT_TRIGGER_CONTENTS);
  SvTouchQuery query;
  // The enlarged box just gathers candidates; the query passed on uses the agent's own size at its
  // player-state origin.
  for (int i = 0; i < 3; i++) query.origin[i] = agent->ps.origin[i] + ent->box.centre[i];
  query.radius = std::max(ent->box.half[0], ent->box.half[1]);
  query.halfHeight = std::max(query.radius, ent->box.half[2]);
  G_TouchEntityList(ent, &query, list, count);
}

void Agent_PushObstacles(GameEntity* ent, const float* velocity, const Bounds* bounds) {
  SV_BotPushProps(ent, velocity, bounds);
}

void SV_AnimatedAgentsFrame() {
  if (g_sv.state != SS_GAME || !BG_AgentsEnabled()) return;
  for (int slot = 0; slot < AGENT_MAX_AGENTS; slot++) {
    GameEntity* ent = SlotEntity(slot);
    if (ent && AnimatedAgentInPlay(ent)) SV_AgentMoveFrame(ent);
  }
}

void SV_AgentsTouchTriggers() {
  for (int slot = 0; slot < AGENT_MAX_AGENTS; slot++) {
    // Each slot is looked up when its turn comes, so an agent freed by an earlier agent's trigger
    // is skipped.
    if (GameEntity* ent = SlotEntity(slot)) SV_AgentTouchTriggers(ent);
  }
}

void SV_AgentsEndFrame() {
  for (int slot = 0; slot < AGENT_MAX_AGENTS; slot++) {
    // Agents out of play are included, since SV_AgentEndFrame is what hides them.
    if (GameEntity* ent = SlotEntity(slot)) SV_AgentEndFrame(ent);
  }
}
