#pragma once
// Player use: every client frame the best usable entity around a player becomes the cursor
// hint of his player state; every user command turns use-button presses into a pending use
// and, held long enough, into the use itself. Scripts add entities to every player's use
// candidates with a score of their own, for everybody, for one team or for one user.

#include <cstdint>

#include "bgame/bg_cursor_hint.h"
#include "game/g_records.h"

constexpr int G_MAX_SCRIPTED_USE_ENTITIES = 10;
constexpr int G_MAX_USE_CANDIDATES = 2048;

constexpr uint32_t G_USE_BUTTON = 0x08;
constexpr uint32_t G_USE_RELOAD_BUTTON = 0x20;  // uses when held, reloads when tapped
constexpr uint32_t G_USE_BUTTONS = 0x28;
constexpr uint32_t G_WEAPFLAG_USE_RELOAD = 0x1;  // a tap of the reload button handed to the weapon code
constexpr uint32_t G_USE_CONTROL_NO_TURRET = 0x4;  // client flags set by scripts
constexpr uint32_t G_USE_CONTROL_NO_USE = 0x8;
constexpr uint32_t G_STATUS_NO_HINTS = 0x2;
constexpr uint32_t G_STATUS_NO_USE = 0x1000;
constexpr uint32_t G_ENTITY_FLAG_HINTED = 0x1000;  // became a cursor hint
constexpr uint32_t G_CONTENTS_USABLE = 0x200000;
constexpr uint8_t G_HINT_TYPE_WEAPON = 5;
constexpr uint8_t G_ITEM_FLAG_HINT = 0x1;
constexpr uint8_t G_ITEM_FLAG_PLANTED_SHIELD = 0x2;

struct ScriptedUseEntry {
  GameEntity* entity;
  GameEntity* user;  // only this one may use it; null for everybody or by team
  float score;
  int32_t team;  // 0 everybody, 1 only "axis", 2 only "allies"
};

struct UseCandidate {
  GameEntity* entity;
  float score;  // lower is better
  uint8_t scripted;
};

// The use fields of a player or agent: the buttons of this command, of the last one and those
// newly pressed, the pending use and when it started, and whether the use buttons were taken.
struct PlayerUseFields {
  uint32_t buttons;
  uint32_t oldButtons;
  uint32_t pressedButtons;
  EntHandle pendingUse;
  int32_t useStartTime;
  uint32_t useButtonsTaken;
  int32_t spawnTime;  // level time of the player's last spawn
  uint8_t turretInUse;  // 1 at a turret, 2 fired it this frame
  uint16_t remoteTurret;  // the turret used from afar, 2047 none
};

PlayerHint G_PlayerHint(PlayerState* ps);

// Adds the entity, or overwrites its entry; with a full list nothing happens. The team is a
// script string ("allies", "axis", anything else everybody).
void G_AddScriptedUseEntity(GameEntity* entity, GameEntity* user, uint32_t team, float score);
void G_RemoveScriptedUseEntity(GameEntity* entity);
void G_ClearScriptedUseEntities();
int G_GetScriptedUseCount();
const ScriptedUseEntry* G_GetScriptedUseEntry(int index);

// Null for an entity that is neither a player nor an agent.
PlayerUseFields* G_GetPlayerUseFields(const GameEntity* ent);
// The active-use state of a player (his weapon-fire record) or of any other entity.
uint8_t G_GetActiveUse(const GameEntity* ent);
void G_SetActiveUse(GameEntity* ent, uint8_t state);
// A hint that scripts force on one client (type 0: none).
void G_SetForcedHint(int clientNum, uint8_t type, uint32_t string);
// Whether scripts keep the player from using the entity, and that setting; an entity without a
// client has no such setting and may use everything.
bool G_IsUseBlocked(const GameEntity* ent, const GameEntity* target);
void G_SetUseBlocked(GameClient* client, int entityNum, bool blocked);
// An entity that goes is kept from nobody's use: its number may come back as another entity.
void G_ForgetUseBlocks(int entityNum);

void Player_UpdateCursorHint(GameEntity* ent);
void Player_UpdateActivate(GameEntity* ent);
int Player_GetUseList(GameEntity* ent, UseCandidate* list, int prevHintEnt);
// Appends the script list's entries the player may use (marking those already listed); the count.
int Player_AddScriptedUseEntities(const GameEntity* ent, UseCandidate* list, int count);
bool Player_ActivateCmd(GameEntity* ent);
void Player_UseEntity(GameEntity* ent, GameEntity* target, EntHandle* pendingUse);
bool Player_CanPickUpThrowingKnife(const PlayerState* ps, const GameEntity* missile);
