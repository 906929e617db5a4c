#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/bot_behaviour.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_weapon_names.h"
#include "bgame/bg_weapons.h"
#include "bgame/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "game/g_ai_events.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_melee.h"
#include "game/g_trace.h"
#include "game/g_weapon_fire.h"
#include "core/math/math_angles.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_game.h"
#include "server/sv_client_state.h"

namespace {

constexpr uint32_t G_FIRE_LATCH_BUTTONS = 0x400028u;
constexpr uint32_t G_ACTIVE_BUTTONS = 0x401u;
constexpr int G_WEAPON_NAME_SIZE = 1024;
constexpr int G_EVENT_RING = 4;

void G_Notify(GameEntity* ent, const char* name, uint32_t args = 0) {
  if (Scr_IsSystemActive()) {
    G_NotifyEntityByName(ent, name, args);
  } else if (args) {
    Scr_ClearOutParams();
  }
}

void G_NotifyWeapon(GameEntity* ent, const char* name, WeaponValue weapon) {
  if (!Scr_IsSystemActive()) return;
  char text[G_WEAPON_NAME_SIZE];
  BG_GetWeaponName(weapon, text, sizeof(text));
  Scr_AddString(text);
  G_NotifyEntityByName(ent, name, 1);
}

// The buttons of a command, with the fire latch that lets held fire buttons count as pressed
// again once all of them were let go.
void G_UpdateButtons(GameClient* client, const UserCmd* cmd) {
  client->oldButtons = client->buttons;
  if (!client->fireButtonLatch) client->oldButtons &= ~G_FIRE_LATCH_BUTTONS;
  client->buttons = cmd->buttons;
  if (!(client->buttons & G_FIRE_LATCH_BUTTONS)) client->fireButtonLatch = 0;
  client->buttonsPressed = ~client->oldButtons & client->buttons;
  client->latchedButtons |= client->buttonsPressed;
}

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
      if (Scr_IsSystemActive()) {
        Scr_AddBool(1);
        G_NotifyEntityByName(ent, "deploy_riotshield", 1);
      }
      break;
    case EV_DETONATE_BY_EMPTY_THROW:
      G_NotifyWeapon(ent, "detonate", BG_GetPlayerActiveWeapon(&ent->client->ps));
      break;
    case EV_FOOTSTEP_WALK:
    case EV_FOOTSTEP_RUN:
    case EV_FOOTSTEP_SPRINT:
    case EV_JUMP:
    case EV_LANDING_LIGHT:
    case EV_LANDING_MEDIUM:
    case EV_LANDING_HEAVY: G_FootstepAIEvent(ent, event); break;
    default:
      // Grenade pick-ups, AI sounds and falling damage belong to layers not built yet.
      break;
  }
}

void G_TouchMoveList(GameEntity* ent, const PlayerMoveState* pm) {
  uint16_t list[PMOVE_MAX_TOUCH_ENTITIES];
  int count = 0;
  for (int i = 0; i < pm->numtouch && i < PMOVE_MAX_TOUCH_ENTITIES; i++) {
    if (pm->touchents[i] < MAX_GENTITIES) list[count++] = static_cast<uint16_t>(pm->touchents[i]);
  }
  if (!count) return;
  SvTouchQuery query;
  for (int i = 0; i < 3; i++) query.origin[i] = ent->currentOrigin[i] + ent->box.centre[i];
  query.radius = std::max(ent->box.half[0], ent->box.half[1]);
  query.halfHeight = std::max(query.radius, ent->box.half[2]);
  G_TouchEntityList(ent, &query, list, count);
}

}  // namespace

// Every event raised since oldSequence; at most the ring's four, the older ones lost.
void G_HandlePlayerEvents(GameEntity* ent, uint32_t oldSequence) {
  const PlayerState* ps = &ent->client->ps;
  const int32_t current = static_cast<int32_t>(ps->eventSequence & 255);
  int32_t s = std::max(static_cast<int32_t>(oldSequence & 255), current - G_EVENT_RING);
  if (s > current + 64) s -= 256;
  // Across the wrap the old sequence may lie more than a ring behind: the ring holds four.
  s = std::max(s, current - G_EVENT_RING);
  for (; s < current; s++) {
    const EntityEventSlot& slot = ps->events[s & (G_EVENT_RING - 1)];
    G_HandlePlayerEvent(ent, slot.event, slot.parm, ent->client->lastServerTime);
    if (!ent->inUse) return;
  }
}

bool G_MoveTypeIsFree(int moveType) { return moveType < 2; }

void G_PlayerStateToEntity(GameEntity* ent) {
  PlayerState* ps = &ent->client->ps;
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  ent->s.pos.trType = 3;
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
  if ((client->buttonsPressed & BUTTON_SPRINT) && f == 1.0f) ps->statusFlags ^= G_THIRD_PERSON_TOGGLE;
  const float side = (turret ? 14.0f : 4.0f) + ((14.0f - (turret ? 14.0f : 4.0f)) * f);
  float up = turret ? 0.0f : -20.0f * f;
  if (ps->statusFlags & G_THIRD_PERSON_TOGGLE) up = -up;
  const float back = -120.0f + ((turret ? -80.0f : -60.0f) + 120.0f) * f;
  float eye[3], forward[3], right[3], upAxis[3];
  G_GetPlayerViewOrigin(ps, eye);
  Math_AngleVectors(viewAngles, forward, right, upAxis);
  const Bounds box = {{0, 0, 0}, {4, 4, 4}};
  float to[3], cam[3];
  for (int i = 0; i < 3; i++) to[i] = eye[i] + right[i] * side + upAxis[i] * up;
  TraceResult tr;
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
  float dir[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  float toAim[3];
  Math_VectorToAnglesSigned(dir, toAim);
  for (int i = 0; i < 2; i++) {
    const float d = std::clamp(Math_AngleDelta(toAim[i], viewAngles[i]), -30.0f, 30.0f);
    client->kickedViewAngles[i] = viewAngles[i] + d;
  }
}

int G_CheckInactivity(GameClient* client) {
  GameLevel* level = G_GetLevel();
  const int t = Dvar_GetIntByHash(G_DVAR_INACTIVITY);
  if (t == 0) {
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
  if (client->localClient) return 1;
  if (level->time > client->inactivityTime) {
    SV_DropClientNum(n, "GAME_DROPPEDFORINACTIVITY");
    return 0;
  }
  if (level->time > client->inactivityTime - G_INACTIVITY_WARNING_MSEC && !client->inactivityWarning) {
    client->inactivityWarning = 1;
    static const char kKey[] = "GAME_INACTIVEDROPWARNING";
    char warning[16];
    const int slot = Com_FindGameMessageSlot(kKey, static_cast<int>(sizeof(kKey) - 1));
    const char* text = kKey;
    if (slot >= 0) {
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
  if (cmd->serverTime > level->time) cmd->serverTime = level->time;
  int msec = cmd->serverTime - ps->commandTime;
  if (msec < 1 && ps->clientNum == ent->s.number) return;
  if (msec > G_MAX_COMMAND_MSEC) msec = G_MAX_COMMAND_MSEC;
  if (client->sessionstate == G_SESSION_INTERMISSION) {
    client->oldButtons = client->buttons;
    client->buttons = cmd->buttons;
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
  const uint32_t oldSequence = ps->eventSequence;
  BG_PlayerMove(&pm);
  if (BG_IsThirdPerson(ps)) {
    G_UpdateThirdPersonCamera(ent, ps->viewAngles);
  } else {
    client->kickedViewAngles[0] = ps->viewAngles[0];
    client->kickedViewAngles[1] = ps->viewAngles[1];
  }
  if (ps->eventSequence != oldSequence) {
    ent->eventTime = level->time;
    ent->lastEventTime = level->time;
  }
  G_PlayerStateToEntity(ent);
  ent->box = pm.bounds;
  G_HandlePlayerEvents(ent, oldSequence);
  if (!ent->inUse) return;
  SV_LinkEntity(ent);
  std::memcpy(ent->currentOrigin, ps->origin, sizeof(ent->currentOrigin));
  if (!(ps->eFlags & EF_SEATED)) {
    ent->currentAngles[0] = 0.0f;
    ent->currentAngles[1] = ps->viewAngles[1];
    ent->currentAngles[2] = 0.0f;
  }
  G_TouchMoveList(ent, &pm);
  if (ps->eventSequence != oldSequence) ent->eventTime = level->time;
  client->moveResult = pm.stanceChanged;
}

void ClientRunUserCmd(int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  GameEntity* ent = &G_GetEntities()[clientNum];
  GameClient* client = ent->client;
  if (!client) return;
  G_InstallGameContext();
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
  const int32_t t = levelTime - time <= G_COMMAND_TIME_SLACK ? time : levelTime - G_COMMAND_TIME_SLACK;
  if (t < client->lastServerTime && t < levelTime) return;
  client->lastServerTime = t;
}

void G_NotifyWeaponSwitchInvalid(int clientNum, WeaponValue weapon) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  G_NotifyWeapon(&G_GetEntities()[clientNum], "weapon_switch_invalid", weapon);
}

void G_ReportShot(int clientNum, uint32_t event) {
  if (!G_IsReportedShot(event) || clientNum < 0 || clientNum >= MAX_GENTITIES) return;
  GameEntity* ent = &G_GetEntities()[clientNum];
  const bool bot = SV_BotIsBot(clientNum);
  if (!bot && !SV_IsAgent(ent)) return;
  float start[3], dir[3];
  if (!G_GetShotView(ent, start, dir)) return;
  if (bot) SV_BotNoteShot(clientNum, start, dir);
  if (SV_IsAgent(ent)) SV_AgentNoteShot(ent, start, dir);
}
