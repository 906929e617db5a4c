/*
 * Ends a client's server frame and runs spectating. ClientFinishFrame first syncs the character
 * models, then hands a connected client to the intermission, spectator or playing path by its
 * session state. The spectator path tries a forced target, settles a pending one, then copies the
 * followed client's archived player state over the spectator's own; with nobody followed,
 * G_SpectatorCommand moves the camera instead. The client's follow slots carry this between
 * frames: G_FollowCycle fills the pending slot and G_CheckPendingFollow moves it to the followed
 * one. The status flags written here decide who can be followed and whose state enters a snapshot.
 */
#include "game/g_spectator.h"
#include "game/g_turret.h"
#include "game/g_use.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_class.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_player_anim.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/script/gsc_hud_elem.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "server/sv_gamestate.h"
#include "server/sv_init.h"
#include "server/sv_snapshot.h"

namespace {

constexpr uint8_t G_LIVING_PLAYER_HANDLER = 10;
constexpr uint8_t G_DEAD_PLAYER_HANDLER = 12;
constexpr int16_t G_PLAYER_GRAVITY = 800;
constexpr uint32_t G_MOVE_FLAG_CLIENT = 0x800;
constexpr uint32_t G_MOVE_FLAG_PUSHED = 0x80;
constexpr uint32_t G_ENTITY_FLAG_CLEARED = 0x200;
constexpr uint32_t G_ENTITY_FLAG_NOT_SOLID = 0x20;
constexpr uint32_t G_STATUS_KEPT = 0x10000000;
constexpr int32_t G_EFLAG_KEPT = 0x80;
constexpr int32_t G_EFLAG_TELEPORT = 0x2;
constexpr uint32_t G_LINK_VIEW_LOCKED = 0x4;
constexpr float G_CAMERA_EYE_RAISE = 15.0f;
constexpr float G_CAMERA_BACK = 40.0f;
constexpr float G_CAMERA_UP = 10.0f;
constexpr float G_CAMERA_HALF = 8.0f;
constexpr float G_PUSH_MIN_SPEED = 0.0001f;
constexpr float G_DEFAULT_PUSH_SPEED = 25.0f;
constexpr uint32_t G_PLAYER_SOLID = 0x2000000;
constexpr uint32_t G_PLAYER_CORPSE = 0x4000000;

// The level frame in which each client was last pushed apart: one pair per player per frame.
struct SpectatorGlobals {
  int32_t pushFrame[MAX_GAME_CLIENTS];
};

SpectatorGlobals s_spec;

int G_MaxClients() { return G_GetLevel()->maxclients; }


// A client's archived state at an archive time: its player state and team.
struct FollowedState {
  PlayerState ps;
  ClientState cs;
};

// The server call takes the time by address, so it gets a local copy and the caller's archive time
// stays as it was. Health, origin and status are fetched but dropped. A number outside 0 to
// maxclients - 1, such as the -1 of an empty follow slot, gives false.
bool G_GetFollowedState(int clientNum, int archiveTime, FollowedState* out) {
  if (clientNum < 0 || clientNum >= G_MaxClients()) return false;
  int t = archiveTime;
  int health = 0;
  uint32_t status = 0;
  float origin[3];
  return SV_GetArchivedClientState(clientNum, &t, &out->ps, &out->cs, origin, &health, &status);
}

// The clients whose states this spectator receives: the followed one, then the pending one.
void G_HandReceivedClients(GameEntity* ent) {
  (void)ent;  // the snapshot builder takes no received-client list yet
  SV_SendStatChanges(ent->s.number);
}

// The name of a script string (0 none) into a character slot; true when the slot changed.
bool G_SyncCharacterName(char* slot, uint32_t name) {
  const char* text = name ? SL_ConvertToString(name) : "";
  // Compares only as many characters as the slot can hold. A name too long for the slot is stored
  // cut, and a full comparison would report it as changed in every frame.
  if (std::strncmp(slot, text, CLIENT_MODEL_NAME_SIZE - 1) == 0) return false;
  std::snprintf(slot, CLIENT_MODEL_NAME_SIZE, "%s", text);
  return true;
}

void G_RefreshClientInfo(const GameClient* client, ClientInfo* ci) {
  std::memcpy(ci->viewAngles, client->ps.viewAngles, sizeof(ci->viewAngles));
}

void G_SetMoveType(GameEntity* ent, GameClient* client) {
  PlayerState* ps = &client->ps;
  // The order of the tests is a priority: the two client flags win over death, and death wins over
  // a plain link. A dead client with one of the flags therefore keeps its noclip type and never
  // reaches the dead branch.
  if (client->clientFlags & 1) {
    ps->pm_type = PM_TYPE_NOCLIP;
  } else if (client->clientFlags & 2) {
    ps->pm_type = PM_TYPE_NOCLIP_LEVEL;
  } else if (client->sessionstate == G_SESSION_DEAD) {
    ps->pm_type = G_EntityIsLinked(ent) ? PM_TYPE_HELD_LINKED : PM_TYPE_DEAD;
    // Takes back what G_PlayingFrame has just set for a living player, so this function has to run
    // after those defaults.
    ent->svFlags |= 1;
    ent->takeDamage = 0;
  } else if (G_EntityIsLinked(ent)) {
    ps->pm_type = 1;
    // A linked player is carried along by its entity, unless the view-locked bit leaves the origin
    // in the player state alone.
    if (!(static_cast<uint32_t>(ps->linkFlags) & G_LINK_VIEW_LOCKED)) {
      std::memcpy(ps->origin, ent->currentOrigin, sizeof(ps->origin));
    }
  } else {
    ps->pm_type = PM_TYPE_NORMAL;
  }
}

void G_PlayingFrame(GameEntity* ent, GameClient* client, bool characterChanged) {
  PlayerState* ps = &client->ps;
  GameLevel* level = G_GetLevel();
  if (ps->clientNum != ent->s.number) {
    // Left over from following: the player comes back where the followed view was.
    const float origin[3] = {ps->origin[0], ps->origin[1], ps->origin[2]};
    // Only the yaw is kept, so the player comes back level whatever the pitch and roll of the
    // followed view. Both arrays are copies and hold even if the spawn rewrites the player state.
    const float angles[3] = {0.0f, ps->viewAngles[1], 0.0f};
    ClientSpawn(ent, origin, angles);
    return;
  }
  ent->svFlags = static_cast<uint8_t>((ent->svFlags & ~1u) | 2u);
  ent->takeDamage = 1;
  ps->statusFlags = (ps->statusFlags & ~G_STATUS_SPECTATOR_MODES) | G_STATUS_IN_WORLD;
  G_UpdatePlayerContents(ent);
  client->frameWord = 0;
  if (level->time >= client->flagClearTime) ps->eFlags &= ~static_cast<int32_t>(G_ENTITY_FLAG_CLEARED);
  G_SetMoveType(ent, client);
  ps->statusFlags = (ps->statusFlags & ~G_STATUS_MIRROR) | (client->statusFlag ? G_STATUS_MIRROR : 0);
  // Scales 0..255 to 0..1, so 51 gives 0.2. It is taken before G_DamageFeedback adds this frame's
  // damage to the blend.
  client->damageBlend = ps->damageBlend / 255.0f;
  // Needs the movement type from G_SetMoveType, since it shows nothing for a dead player.
  G_DamageFeedback(ent);
  ps->stats[0] = ent->health;
  G_PlayerStateToEntity(ent);
  if (ent->health > 0) G_PushApartPlayers(ent);
  float eye[3];
  G_GetPlayerViewOrigin(ps, eye);
  client->trackedEntityWord = G_FindTrackedEntity(ent, eye);
  if (ent->s.eType != ET_PLAYER) {
    client->latchedButtons = 0;
    return;
  }
  // Replaces the general player handler that ClientFinishFrame set at the start of the frame. An
  // entity whose type is not ET_PLAYER has returned above and keeps the general one.
  ent->handlerId = ent->health >= 1 ? G_LIVING_PLAYER_HANDLER : G_DEAD_PLAYER_HANDLER;
  if (ClientInfo* ci = BG_GetClientInfo(ent->s.number)) {
    G_RefreshClientInfo(client, ci);
    // A setModel and attaches of one script frame reach the player's model here, in one rebuild.
    if (characterChanged) G_UpdateEntityModel(ent);
    // The model update comes first, so that the object fetched here and stored in the client info
    // below is the one left by that update.
    BG_SetupPlayerWeaponModels(ent->s.number, Com_GetServerDObj(ent->s.number), &ent->s, ci,
                               ent->attachIgnoreCollision);
    ci->dobj = Com_GetServerDObj(ent->s.number);
    G_UpdateClientAnimation(ent, ci);
  }
  if (GameEntity* turret = G_GetUsedTurret(ent)) G_TurretUpdateUser(turret);
  Player_UpdateCursorHint(ent);
  SV_SendStatChanges(ent->s.number);
}

// The killcam's entity, look-at and forced client go with the archived state the killcam shows.
void G_SetKillcamView(PlayerState* ps, const GameClient* client) {
  // The unsigned cast turns -1 into 65535, so a single upper-bound test deals with negative and
  // too large numbers alike.
  const uint16_t entity = static_cast<uint16_t>(client->killcamentity);
  BG_KillcamEntity(ps) = static_cast<int16_t>(entity > G_KILLCAM_ENTITY_MAX ? ENTITYNUM_NONE : entity);
  BG_KillcamLookAt(ps) = client->killcamentitylookat;
  BG_KillcamForcedClient(ps) = client->forcespectatorclient;
}

// Step 2 with a killcam: walks back through the archive until a state of the followed client
// (or of the one the killcam looks at) turns up, or the time is used up.
bool G_KillcamFollow(GameEntity* ent, GameClient* client, int f) {
  const int maxTime = SV_GetMaxArchiveTime();
  // Remembers whether there was time to use up. A killcam that started above 0 ends once the walk
  // reaches 0, while one that started at 0 still gets its try at that time.
  const bool startPositive = client->archivetime > 0;
  static FollowedState state;
  for (;;) {
    if (client->archivetime < 0) client->archivetime = 0;
    // Keeps the requested offset at least the margin short of the oldest time in the archive. When
    // the archive is too short for that, the time falls to 0 and not below.
    if (client->archivetime - client->psoffsettime > maxTime - G_KILLCAM_MARGIN_MSEC) {
      client->archivetime = std::max(client->psoffsettime - G_KILLCAM_MARGIN_MSEC + maxTime, 0);
    }
    if (startPositive && client->archivetime < 1) break;
    if (G_GetFollowedState(f, client->archivetime - client->psoffsettime, &state)) {
      G_SetKillcamView(&state.ps, client);
      // The client game tells a replay by this offset: never 0 while the killcam runs.
      BG_KillcamTime(&state.ps) = static_cast<uint32_t>(std::max(client->archivetime - client->psoffsettime, 1));
      // A state that was found but belongs to a barred team is passed over like a missing one, and
      // the search goes on.
      if (G_TeamMayBeFollowed(client->spectatePermissions, state.cs.csMember06)) {
        G_CopyFollowedState(&state.ps, client, ent);
        return true;
      }
    }
    if (client->archivetime < 1) break;
    const int lookAt = client->killcamentitylookat < MAX_GAME_CLIENTS ? client->killcamentitylookat : ent->s.number;
    // Switches to the look-at client once without stepping the time, so both clients are tried at
    // the same moment. After the switch the two numbers are equal, so the next failure falls
    // through to the step below and the loop moves on.
    if (client->killcamentity >= 0 && lookAt != f) {
      f = lookAt;
      continue;
    }
    client->archivetime -= G_KILLCAM_STEP_MSEC;
  }
  // Clearing the forced client and all follow slots makes the caller go on as an ordinary
  // spectator in this same frame, and keeps the next frame from entering the killcam again.
  client->forcespectatorclient = -1;
  client->killcamentity = -1;
  client->killcamentitylookat = static_cast<int16_t>(ent->s.number);
  client->follow[G_FOLLOWED] = client->follow[G_PENDING] = client->follow[G_LAST_FOLLOWED] = -1;
  return false;
}

// Step 2: a forced target; true when its state was shown.
bool G_ForcedFollow(GameEntity* ent, GameClient* client) {
  const int f = client->forcespectatorclient;
  client->follow[G_FOLLOWED] = client->follow[G_LAST_FOLLOWED] = static_cast<int8_t>(f);
  if (client->spectatekillcam) return G_KillcamFollow(ent, client, f);
  static FollowedState state;
  if (G_GetFollowedState(f, client->psoffsettime + client->archivetime, &state)) {
    G_CopyFollowedState(&state.ps, client, ent);
    return true;
  }
  G_StopFollowing(ent, client, true);
  return false;
}

void G_CycleFrom(GameEntity* ent, GameClient* client, int s0, int dir) {
  const int count = G_MaxClients();
  if (count < 1) return;
  // The second modulo keeps the index in range when going backwards: with 18 clients, s0 0 and dir
  // -1, -1 becomes 17. The start s0 is not tried itself; it ends the loop, so it must lie in
  // 0..count - 1 or a search without a match would not stop.
  for (int s = ((s0 + dir) % count + count) % count; s != s0; s = ((s + dir) % count + count) % count) {
    if (!G_CanFollow(ent, s)) continue;
    client->follow[G_PENDING] = static_cast<int8_t>(s);
    // The time starts the wait in G_CheckPendingFollow, and the direction lets it search on the
    // same way if this candidate drops out.
    client->followStartTime = G_GetLevel()->time;
    client->followDirection = dir;
    return;
  }
}

}  // namespace

bool G_FreeLookAllowed(const GameClient* client) { return !(client->spectatePermissions & G_SPECTATE_NO_FREE_LOOK); }

// A set bit bars the team: permissions 4 bars team 2, because 1 << 2 is 4. The range test must
// come first, since shifting a 32-bit value by 32 or more is undefined.
bool G_TeamMayBeFollowed(uint32_t permissions, uint32_t team) { return team >= 32 || !(permissions & (1u << team)); }

void ClientFinishFrame(GameEntity* ent) {
  GameClient* client = ent->client;
  if (!client) return;
  PlayerState* ps = &client->ps;
  ent->handlerId = G_PLAYER_HANDLER;
  ps->gravity = G_PLAYER_GRAVITY;
  ps->moveSpeedScale = client->moveSpeedScale;
  ps->moveFlags = (ps->moveFlags & ~G_MOVE_FLAG_CLIENT) | ((client->clientFlags & 4) ? G_MOVE_FLAG_CLIENT : 0);
  // Runs before the session branches, so the models in the client record stay current for
  // spectators and during intermission too. Only the playing path uses the result.
  const bool characterChanged = G_SyncCharacterInfo(ent);
  if (client->connected == G_CONNECTION_CONNECTED) {
    if (client->sessionstate == G_SESSION_INTERMISSION) {
      G_IntermissionFrame(ent);
    } else if (client->sessionstate == G_SESSION_SPECTATOR) {
      G_UpdateSpectatorView(ent);
    } else {
      G_PlayingFrame(ent, client, characterChanged);
    }
  }
  // Presses gathered by G_SpectatorCommand last until here, so one made in any command since the
  // last frame is still seen.
  client->latchedButtons = 0;
}

// The snapshot's client record names the body, the attached models and their tags by index,
// so that every client knows what the player (and the body it leaves) looks like.
void G_SetClientStateModels(const GameEntity* ent, ClientState* cs) {
  cs->csMember09 = ent->modelIndex;
  static_assert(sizeof(ent->attachModelNames) == 20 * sizeof(cs->csMember10));
  // Writes 20 values through the address of the first field. The fields from csMember10 on must
  // therefore stay adjacent and in order; the assertion checks only the total size.
  std::memcpy(&cs->csMember10, ent->attachModelNames, sizeof(ent->attachModelNames));
  // Slots without a tag name stay 0.
  uint8_t tags[G_MAX_ATTACHMENT_TAGS] = {};
  for (int i = 0; i < G_MAX_ATTACHMENT_TAGS; i++) {
    const uint32_t tag = ent->attachTagNames[i];
    if (tag) tags[i] = static_cast<uint8_t>(G_TagNameIndex(SL_ConvertToString(tag)));
  }
  std::memcpy(&cs->csMember32, tags, sizeof(tags));
}

bool G_SyncCharacterInfo(GameEntity* ent) {
  ClientInfo* ci = BG_GetClientInfo(ent->s.number);
  if (!ci) return false;
  ClientModelInfo& models = ci->models;
  bool changed = !ci->valid;
  ci->valid = 1;
  // Slot 0 holds the body and attachment i goes to slot i + 1. The |= form matters: it calls the
  // sync each time, where || would skip the calls after the first change and leave old names in
  // the slots.
  changed |= G_SyncCharacterName(models.modelNames[0], G_ModelNameForIndex(ent->modelIndex));
  for (int i = 0; i < G_MAX_ATTACHMENTS; i++) {
    changed |= G_SyncCharacterName(models.modelNames[i + 1], G_ModelNameForIndex(ent->attachModelNames[i]));
    if (i < G_MAX_ATTACHMENT_TAGS) changed |= G_SyncCharacterName(models.tagNames[i + 1], ent->attachTagNames[i]);
  }
  if (ent->client) G_SetClientStateModels(ent, &ent->client->cs);
  const uint8_t animClass = (ent->s.animWord & ANIM_WORD_CLASS_ENTITY) ? 1 : 0;
  if (animClass != ci->animClassCharacter) {
    // The class is stored along with the rebuild request, so the change is reported once and not
    // again in the next frame.
    ci->animClassCharacter = animClass;
    ci->rebuildModels = 1;
    changed = true;
  }
  return changed;
}

void G_DamageFeedback(GameEntity* ent) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  const int32_t now = G_GetLevel()->time;
  if (now - client->damageKickTime > G_DAMAGE_KICK_RESET_MSEC) ps->damageCount = 0;
  if (client->maxhealth <= 0) return;
  // Blood damage comes first; the armour amount is used only when there is none. With neither, the
  // function leaves the last feedback values standing.
  int v = client->damageBlood;
  bool armour = false;
  if (v < 1) {
    v = client->damageArmor;
    armour = true;
  }
  if (v < 1) return;
  // Damage as a whole percentage of full health: 30 of 150 gives 20. The division truncates, so 1
  // of 150 gives 0 but still counts as a hit below.
  const int count = std::min(v * 100 / client->maxhealth, G_DAMAGE_COUNT_MAX);
  // The count is added twice, with the cap applied each time: from 0, a count of 20 leaves the
  // blend at 40.
  for (int i = 0; i < 2; i++) ps->damageBlend = std::min(ps->damageBlend + static_cast<float>(count), 255.0f);
  // A count of 40 gives a kick of 8, while a count of 10 gives 2 and is raised to 5. The scale
  // comes after the clamp, so the final kick may lie outside 5..90.
  const float kick = std::clamp(static_cast<float>(count) * 0.2f, 5.0f, 90.0f) * ps->viewKickScale;
  if (client->damageNoDir) {
    client->damageKickParts[0] = -kick;
    client->damageKickParts[1] = 0.0f;
    // Without a direction the whole kick goes into the first part, and 255 in both bytes stands in
    // for the angles.
    ps->damageYaw = ps->damagePitch = 255;
    client->damageNoDir = 0;
  } else {
    float forward[3], right[3], up[3], angles[3];
    Math_AngleVectors(ps->viewAngles, forward, right, up);
    const float* d = client->damageDir;
    // Splits the kick by how far the hit lies along the view and across it: one straight along
    // forward puts everything into the first part and nothing into the second.
    client->damageKickParts[0] = Vec3_Dot(forward, d) * kick;
    client->damageKickParts[1] = -Vec3_Dot(right, d) * kick;
    Math_VectorToAngles(d, angles);
    // A full turn maps to 0..255, so 90 degrees gives 63.75 and is stored as 63. The step through
    // int is needed because converting a negative float straight to an unsigned byte is undefined.
    ps->damageYaw = static_cast<uint8_t>(static_cast<int>(angles[1] / 360.0f * 255.0f));
    ps->damagePitch = static_cast<uint8_t>(static_cast<int>(angles[0] / 360.0f * 255.0f));
  }
  ps->damageEvent++;
  client->damageKickTime = now - 20;
  ps->damageCount = static_cast<uint8_t>(count);
  const Dvar* flag = Dvar_FindByHash(G_DVAR_DAMAGE_FEEDBACK_FLAG);
  ps->damageFlags = (ps->damageFlags & ~1u) | (armour && flag && flag->current.enabled ? 1u : 0u);
  // Both amounts are used up here, or the same hit would be shown again in the next frame.
  client->damageBlood = 0;
  client->damageArmor = 0;
}

// Reports one entity per call, packed in 32 bits: number in bits 0-5, x in 6-14, y in 15-23 and
// yaw in 24-31. The search starts after the slot reported last time, so successive frames take
// turns through the candidates. A result of 0 means that nobody was found.
uint32_t G_FindTrackedEntity(GameEntity* ent, const float* eye) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  const uint32_t team = client->cs.csMember06;
  const int last = client->compassTarget;
  client->compassTarget = ENTITYNUM_NONE;
  if (team == G_TEAM_SPECTATOR) return 0;
  const GameLevel* level = G_GetLevel();
  const Dvar* shared = Dvar_FindByHash(SV_DVAR_PUBLISHED_FLAG);
  // The team number is tested before it is used as an index into the four radar entries.
  const bool allTeams = (team < 4 && level->teamHasRadar[team]) || client->hasradar || (shared && shared->current.enabled);
  if (!allTeams && team == 0) return 0;
  const int start = last >= 0 && last < G_TRACKED_SLOTS ? (last + 1) % G_TRACKED_SLOTS : 0;
  for (int i = 0; i < G_TRACKED_SLOTS; i++) {
    const int n = (start + i) % G_TRACKED_SLOTS;
    const GameEntity* other = &G_GetEntities()[n];
    if (!other->inUse || other == ent) continue;
    uint32_t otherTeam;
    if (other->client) {
      if (other->client->sessionstate != G_SESSION_PLAYING) continue;
      otherTeam = other->client->cs.csMember06;
    } else if (other->agent) {
      otherTeam = ~0u;  // an agent's team is its own: only seen with every team considered
    } else {
      continue;
    }
    if (!allTeams && otherTeam != team) continue;
    if (other->linked && !(other->svFlags & 1)) continue;
    float dx = std::round(other->currentOrigin[0] - eye[0]);
    float dy = std::round(other->currentOrigin[1] - eye[1]);
    // Outside the range both shrink by one factor, so the direction holds.
    float factor = 1.0f;
    // The larger overshoot sets the factor for both axes: offsets 2048 and 512 give factor 2 and
    // become 1024 and 256.
    for (float d : {dx, dy}) {
      if (d > 1024.0f) factor = std::max(factor, d / 1024.0f);
      if (d < -1022.0f) factor = std::max(factor, d / -1022.0f);
    }
    int x = static_cast<int>(dx), y = static_cast<int>(dy);
    if (factor > 1.0f) {
      x = static_cast<int>(dx / factor);
      y = static_cast<int>(dy / factor);
    }
    // Steps of four units, moved up to start at 0: -1022 gives 0 and 1024 gives 511, just what
    // nine bits can hold. This is why the limits above are uneven.
    const uint32_t xBits = (static_cast<uint32_t>((x + 2) / 4 + 255) << 6) & 0x7fc0u;
    const uint32_t yBits = y >= 1025 ? 0xff8000u : (static_cast<uint32_t>((y + 2) / 4 + 255) << 15) & 0xff8000u;
    float yaw = std::fmod(other->currentAngles[1], 360.0f);
    // fmod keeps the sign, so -90 has to be turned into 270 before scaling, which then gives 192.
    if (yaw < 0.0f) yaw += 360.0f;
    const uint32_t yawBits = static_cast<uint32_t>(static_cast<int>(yaw * 256.0f / 360.0f)) << 24;
    client->compassTarget = n & 63;
    ps->statusFlags = (ps->statusFlags & ~G_STATUS_TRACKED_FLAG) |
                      ((other->s.eFlags & G_ENTITY_FLAG_CLEARED) ? G_STATUS_TRACKED_FLAG : 0);
    return xBits | yBits | yawBits | static_cast<uint32_t>(n & 63);
  }
  return 0;
}

void G_UpdatePlayerContents(GameEntity* ent) {
  const GameClient* client = ent->client;
  const bool special = (client->clientFlags & 3) != 0;
  const bool dead = client->sessionstate == G_SESSION_DEAD;
  const bool notSolid = (client->ps.eFlags & G_ENTITY_FLAG_NOT_SOLID) != 0;
  // Contents of 0 let others pass through a noclipping, dead or non-solid player.
  // G_PushApartPlayers reads the same value and so skips these players. The entity is linked again
  // after the change, so that the world has the new contents.
  ent->contents = special || dead || notSolid ? 0 : G_PLAYER_SOLID;
  SV_LinkEntity(ent);
}

void G_PushApartPlayers(GameEntity* ent) {
  GameClient* client = ent->client;
  if (!ent->linked || client->sessionstate != G_SESSION_PLAYING) return;
  if (!(ent->contents & (G_PLAYER_SOLID | G_PLAYER_CORPSE))) return;
  GameLevel* level = G_GetLevel();
  // The stored frame is one ahead so that the zeroed record means "never".
  const int32_t frame = level->framenum + 1;
  // Neither member of a pair pushed in this frame is pushed again, whichever of them runs its
  // frame first.
  if (s_spec.pushFrame[ent->s.number] == frame) return;
  for (int n = 0; n < level->maxclients; n++) {
    GameEntity* other = &G_GetEntities()[n];
    if (other == ent || !other->inUse || !other->client || !other->linked) continue;
    if (s_spec.pushFrame[n] == frame) continue;
    GameClient* oc = other->client;
    if (oc->sessionstate != G_SESSION_PLAYING || other->health <= 0) continue;
    if (!(other->contents & (G_PLAYER_SOLID | G_PLAYER_CORPSE))) continue;
    bool overlap = true;
    for (int i = 0; i < 3 && overlap; i++) {
      const float a = ent->currentOrigin[i] + ent->box.centre[i], b = other->currentOrigin[i] + other->box.centre[i];
      // Boxes that merely touch count as overlapping, and one separated axis is enough to end the
      // test.
      overlap = std::fabs(a - b) <= ent->box.half[i] + other->box.half[i];
    }
    if (!overlap) continue;
    float d[3] = {other->currentOrigin[0] - ent->currentOrigin[0], other->currentOrigin[1] - ent->currentOrigin[1], 0};
    // Narrows the box test to a circle seen from above. With half sizes of 15, an offset of 25 on
    // both axes overlaps as boxes, but the distance of 35.4 exceeds 30 and nobody is pushed.
    if (std::sqrt(d[0] * d[0] + d[1] * d[1]) > ent->box.half[0] + other->box.half[0]) continue;
    // The random offset gives two players on the same spot a direction to part in. The length test
    // below still guards the division.
    d[0] += G_RandomFloatSigned();
    d[1] += G_RandomFloatSigned();
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (len > 0.0f) {
      d[0] /= len;
      d[1] /= len;
    }
    const float pushSpeed = Dvar_FindByHash(G_DVAR_PUSH_SPEED) ? Dvar_GetFloatByHash(G_DVAR_PUSH_SPEED)
                                                                : G_DEFAULT_PUSH_SPEED;
    auto moving = [](const PlayerState& p) { return p.velocity[0] != 0.0f || p.velocity[1] != 0.0f; };
    // Only a player who is already moving is pushed. When both stand still, each gets its own
    // movement speed instead, since otherwise they would stay stuck together.
    float mine = moving(client->ps) ? pushSpeed : 0.0f;
    float theirs = moving(oc->ps) ? pushSpeed : 0.0f;
    if (mine < G_PUSH_MIN_SPEED && theirs < G_PUSH_MIN_SPEED) {
      mine = client->ps.speed;
      theirs = oc->ps.speed;
    }
    // The velocities are replaced and not added to, and they point in opposite directions along
    // the line between the two.
    oc->ps.velocity[0] = d[0] * theirs;
    oc->ps.velocity[1] = d[1] * theirs;
    client->ps.velocity[0] = -d[0] * mine;
    client->ps.velocity[1] = -d[1] * mine;
    for (PlayerState* p : {&client->ps, &oc->ps}) {
      p->pmTime = G_PUSH_TIME;
      p->moveFlags |= G_MOVE_FLAG_PUSHED;
    }
    s_spec.pushFrame[ent->s.number] = s_spec.pushFrame[n] = frame;
    return;
  }
}

void G_IntermissionFrame(GameEntity* ent) {
  GameClient* client = ent->client;
  ent->svFlags |= 1;
  // Cleared before linking, so that the world takes the entity in with no contents.
  ent->contents = 0;
  SV_LinkEntity(ent);
  ent->s.eType = ET_INVISIBLE;
  client->ps.statusFlags &= ~0x78000u;
  client->ps.eFlags &= ~0x800100;
  client->ps.pm_type = PM_TYPE_FROZEN;
  const GameLevel* level = G_GetLevel();
  char text[16];
  // Sixteen characters hold any 32-bit number, which needs at most 11 and a terminator.
  std::snprintf(text, sizeof(text), "%i", level->levelValues[0]);
  SV_SetConfigstring(4, text);
  std::snprintf(text, sizeof(text), "%i", level->levelValues[1]);
  SV_SetConfigstring(5, text);
  SV_SendStatChanges(ent->s.number);
}

void G_UpdateSpectatorView(GameEntity* ent) {
  GameClient* client = ent->client;
  ent->svFlags |= 1;
  ent->contents = 0;
  SV_LinkEntity(ent);
  ent->s.eType = ET_INVISIBLE;
  client->ps.statusFlags &= ~G_STATUS_IN_WORLD;
  client->ps.weapFlags &= ~0x4002u;
  client->kickedViewAngles[0] = client->kickedViewAngles[1] = 0.0f;
  if (client->forcespectatorclient >= 0 && G_ForcedFollow(ent, client)) return;
  // Without free look a spectator has to follow someone. This call only fills the pending slot;
  // the target is shown once G_CheckPendingFollow has accepted it, which may take several frames.
  if (client->follow[G_FOLLOWED] < 0 && !G_FreeLookAllowed(client)) G_FollowCycle(ent, 1);
  G_CheckPendingFollow(ent);
  const int followed = client->follow[G_FOLLOWED];
  if (followed < 0) return;
  static FollowedState state;
  // Checked in every frame, because the followed client may leave or join a barred team at any
  // time.
  if (G_GetFollowedState(followed, client->psoffsettime + client->archivetime, &state) &&
      G_TeamMayBeFollowed(client->spectatePermissions, state.cs.csMember06)) {
    G_CopyFollowedState(&state.ps, client, ent);
    return;
  }
  G_StopFollowing(ent, client, true);
}

void G_CopyFollowedState(const PlayerState* copy, GameClient* client, GameEntity* ent) {
  PlayerState* ps = &client->ps;
  // The copy below overwrites the whole player state, client number included, so the spectator's
  // own bits are saved first. The foreign client number is what G_PlayingFrame later recognises as
  // left over from following.
  const uint32_t keptStatus = ps->statusFlags & G_STATUS_KEPT;
  const int32_t keptFlags = ps->eFlags & G_EFLAG_KEPT;
  const uint32_t keptMove = ps->moveFlags & G_MOVE_FLAG_CLIENT;
  *ps = *copy;
  HudElem_RunFrame(client, ent->s.number, HUDELEM_LIST_CURRENT);
  ps->moveFlags = (copy->moveFlags & ~G_MOVE_FLAG_CLIENT) | keptMove;
  ps->eFlags = (copy->eFlags & ~G_EFLAG_KEPT) | keptFlags;
  // Without the in-world bit G_GetPlayerStateForSnapshot gives no state for this client, and with
  // the spectating bit G_CanFollow refuses it as a target. Both bits must be changed here, since
  // the copied state comes from a player in the world.
  uint32_t status = ((copy->statusFlags & ~G_STATUS_IN_WORLD) | G_STATUS_SPECTATING) & ~G_STATUS_KEPT;
  status |= keptStatus;
  if (client->forcespectatorclient < 0) {
    status |= client->follow[G_PENDING] < 0 ? G_STATUS_FOLLOW_LIVE : G_STATUS_FOLLOW_PENDING;
    if (G_FreeLookAllowed(client)) status |= G_STATUS_FREE_LOOK;
  } else {
    status &= ~G_STATUS_SPECTATOR_MODES;
  }
  ps->statusFlags = status;
  G_HandReceivedClients(ent);
}

void G_StopFollowing(GameEntity* ent, GameClient* client, bool reset) {
  if (G_GetClientUserinfoFlag(ent->s.number) && (client->ps.statusFlags & G_STATUS_SPECTATING)) {
    G_FollowCycle(ent, 1);
  } else {
    G_SetSpectatorFree(ent, reset);
  }
  // Worked out after the calls above, because either of them may have changed the pending slot
  // that is tested here.
  uint32_t& status = client->ps.statusFlags;
  status &= ~G_STATUS_FREE_LOOK;
  // Teams 0, 1 and 2 are all barred, so neither follow mode is offered.
  if ((client->spectatePermissions & 7) == 7) {
    status &= ~(G_STATUS_FOLLOW_LIVE | G_STATUS_FOLLOW_PENDING);
  } else if (client->forcespectatorclient >= 0 || client->follow[G_PENDING] < 0) {
    status |= G_STATUS_FOLLOW_LIVE;
  } else {
    status |= G_STATUS_FOLLOW_PENDING;
  }
  G_HandReceivedClients(ent);
}

void G_SetSpectatorFree(GameEntity* ent, bool reset) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  // This is the only effect on a client that is not showing a followed state. Past the next test,
  // G_ResetSpectatorState clears the pending slot whatever the argument says.
  if (reset) client->follow[G_PENDING] = -1;
  if (!(ps->statusFlags & G_STATUS_SPECTATING)) return;
  ps->eFlags &= ~EF_SEATED;
  client->statusFlag = 0;
  ps->psMember028 = BG_ENTITY_NONE;
  ps->statusFlags &= ~G_STATUS_MIRROR;
  float start[3], angles[3];
  if (G_FreeLookAllowed(client)) {
    std::memcpy(start, ps->origin, sizeof(start));
    start[2] += G_CAMERA_EYE_RAISE;
    std::memcpy(angles, ps->viewAngles, sizeof(angles));
  } else {
    G_GetClientSpectatorView(ent->s.number, start, angles);
  }
  float forward[3], right[3], up[3];
  Math_AngleVectors(angles, forward, right, up);
  float end[3];
  // Places the camera 40 units behind and 10 above the eye. From (100, 0, 60) looking along x, the
  // end is (60, 0, 70); if the trace stops halfway, the camera ends up at (80, 0, 65), in front of
  // the obstacle.
  for (int i = 0; i < 3; i++) end[i] = start[i] - forward[i] * G_CAMERA_BACK;
  end[2] += G_CAMERA_UP;
  const Bounds box = {{0, 0, 0}, {G_CAMERA_HALF, G_CAMERA_HALF, G_CAMERA_HALF}};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, ENTITYNUM_NONE, G_SPECTATOR_CAMERA_MASK);
  float camera[3];
  for (int i = 0; i < 3; i++) camera[i] = start[i] + tr.fraction * (end[i] - start[i]);
  G_ResetSpectatorState(ent, camera, angles);
}

void G_ResetSpectatorState(GameEntity* ent, const float* origin, const float* angles) {
  GameClient* client = ent->client;
  PlayerState* ps = &client->ps;
  ps->moveFlags &= ~0x88010u;
  ps->weapFlags &= ~0x40u;
  ps->statusFlags &= ~0x60503au;
  client->killcamentity = -1;
  client->forcespectatorclient = -1;
  client->follow[G_FOLLOWED] = client->follow[G_PENDING] = -1;
  ps->linkFlags = 0;
  ps->adsFraction = 0.0f;
  ps->weapon = WeaponValue{};
  client->killcamentitylookat = static_cast<int16_t>(ent->s.number);
  ps->usedEntityNum = BG_ENTITY_NONE;
  // The client number becomes the spectator's own again, so G_PlayingFrame will not take the state
  // for a followed one.
  ps->clientNum = static_cast<int8_t>(ent->s.number);
  // The teleport bit is flipped and not set, so that two resets in a row both show up as a change.
  ps->eFlags = (ps->eFlags ^ G_EFLAG_TELEPORT) & ~EF_SEATED;
  std::memcpy(ent->currentOrigin, origin, sizeof(ent->currentOrigin));
  std::memcpy(ent->s.pos.trBase, origin, sizeof(ent->s.pos.trBase));
  // The entity, its trajectory base and the player state each hold the position and have to agree.
  std::memcpy(ps->origin, origin, sizeof(ps->origin));
  SetClientViewAngle(ent, angles);
  if (!ent->linked) ent->currentAngles[0] = 0.0f;
  ps->viewKickScale = 1.0f;
  ps->eventSequence = 0;
  // Events copied from the followed player must not carry over into the free view.
  std::memset(ps->events, 0, sizeof(ps->events));
}

void G_FollowCycle(GameEntity* ent, int dir) {
  GameClient* client = ent->client;
  if (!client || client->sessionstate != G_SESSION_SPECTATOR) return;
  // While a candidate is pending no other is chosen, so further presses are ignored until it is
  // accepted or dropped.
  if (client->forcespectatorclient >= 0 || client->follow[G_PENDING] >= 0) return;
  const int count = G_MaxClients();
  if (count < 1) return;
  int s0 = 0;
  if (client->follow[G_FOLLOWED] >= 0) {
    s0 = client->follow[G_FOLLOWED];
  } else if (client->follow[G_LAST_FOLLOWED] >= 0) {
    // Steps one back, so that the search begins with the last followed client: with 18 clients,
    // last 5 and dir 1, s0 is 4 and client 5 is tried first.
    s0 = ((client->follow[G_LAST_FOLLOWED] - dir) % count + count) % count;
  }
  G_CycleFrom(ent, client, s0, dir);
}

bool G_CanFollow(GameEntity* ent, int n) {
  // A buffer of its own, so that testing a candidate leaves the state held by the callers' buffers
  // untouched.
  static FollowedState state;
  if (!G_GetFollowedState(n, ent->client->archivetime, &state)) return false;
  if (!G_TeamMayBeFollowed(ent->client->spectatePermissions, state.cs.csMember06)) return false;
  return state.ps.pm_type < PM_TYPE_DEAD && state.ps.pm_type != PM_TYPE_SPECTATOR &&
         !(state.ps.statusFlags & G_STATUS_SPECTATING);
}

void G_CheckPendingFollow(GameEntity* ent) {
  GameClient* client = ent->client;
  const int p = client->follow[G_PENDING];
  if (p < 0) return;
  if (G_CanFollow(ent, p)) {
    // The server does not confirm received states yet: the target is taken once the wait is up.
    if (G_GetLevel()->time - client->followStartTime < G_FOLLOW_CONFIRM_MSEC) return;
    if (Scr_IsSystemActive()) G_NotifyEntityByName(ent, "spectating_cycle", 0);
    client->follow[G_FOLLOWED] = client->follow[G_LAST_FOLLOWED] = static_cast<int8_t>(p);
    client->followDirection = 0;
    client->follow[G_PENDING] = -1;
    return;
  }
  // Must be emptied before the new search, because G_FollowCycle returns at once while a candidate
  // is pending.
  client->follow[G_PENDING] = -1;
  if (client->followDirection) G_FollowCycle(ent, client->followDirection);
}

void G_SpectatorCommand(GameEntity* ent, const UserCmd* cmd) {
  GameClient* client = ent->client;
  client->oldButtons = client->buttons;
  // Only buttons that were up in the previous command count, so holding one down cycles a single
  // time.
  const uint32_t pressed = cmd->buttons & ~client->oldButtons;
  client->latchedButtons |= pressed;
  client->buttons = cmd->buttons;
  const bool following = client->follow[G_FOLLOWED] >= 0;
  // The exclusive or catches both the press and the release of the melee button.
  if (following && client->forcespectatorclient < 0 && G_FreeLookAllowed(client) &&
      ((client->buttons ^ client->oldButtons) & BUTTON_MELEE)) {
    G_SetSpectatorFree(ent, true);
  }
  if (pressed & 0x2000) {
    G_FollowCycle(ent, 1);
  } else if (pressed & BUTTON_SPRINT) {
    G_FollowCycle(ent, -1);
  }
  // While following, the player state belongs to the followed client's copy and must not be moved
  // by this spectator's input.
  if (client->follow[G_FOLLOWED] >= 0) return;
  PlayerState* ps = &client->ps;
  ps->pm_type = PM_TYPE_SPECTATOR;
  // Without free look the move still runs, but with speed 0.
  ps->speed = static_cast<int16_t>(G_FreeLookAllowed(client) ? G_SPECTATOR_SPEED : 0.0f);
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps;
  pm.cmd = *cmd;
  pm.oldcmd = client->oldCmd;
  pm.tracemask = G_SPECTATOR_CLIP_MASK;
  pm.gameModule = GAME_MODULE_GAME;
  BG_PlayerMove(&pm);
  // The move changes only the player state, so the entity's position is brought into line
  // afterwards.
  std::memcpy(ent->currentOrigin, ps->origin, sizeof(ent->currentOrigin));
  SV_UnlinkEntity(ent);
}

int G_GetPlayerStateForSnapshot(int clientNum, PlayerState* out) {
  const GameClient* client = G_GetClient(clientNum);
  if (!(client->ps.statusFlags & G_STATUS_IN_WORLD)) {
    std::memset(out, 0, sizeof(*out));
    return 0;
  }
  *out = client->ps;
  // Works on the copy handed out, so the client's own player state keeps its elements.
  HudElem_ClearClientCopies(out, HUDELEM_LIST_CURRENT);
  return 1;
}
