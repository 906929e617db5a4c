#pragma once
// The game type's scripts: which script files a level loads, the function handles native code
// starts later (level entry points and the callbacks through which the game hands events to
// the scripts), and the runners that push each callback's values and start it.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

constexpr int GSCR_GAME_TYPE_CALLBACK_COUNT = 15;  // of script "1344"
constexpr int GSCR_DISCONNECT_REASON_MAX = 25;

// The function handles of the level (0 none).
struct GScrLevelHandles {
  uint32_t entityTrigger;
  uint32_t scriptStructsBegin;
  uint32_t scriptStructMaker;
  uint32_t gameTypeMain;
  // Script "1344" in load order: start game type, player connect, disconnect, damage, killed,
  // entity outside world, grenade suicide, bullet, vehicle, entity damage, one nothing starts,
  // last stand, resumed, host migration, lobby members.
  uint32_t gameType[GSCR_GAME_TYPE_CALLBACK_COUNT];
  uint32_t mapMain;
  uint32_t botsGameTypeMain;
  uint32_t botsMain;
  uint32_t botEvent;
  uint32_t agentsGameTypeMain;
  uint32_t agentsMain;
  uint32_t agentSpawned;
  uint32_t agentDamage;
  uint32_t agentKilled;
  uint32_t scriptedAgentA;
  uint32_t scriptedAgentB;
};

enum GScrGameTypeSlot : int {
  GSCR_GT_START_GAME_TYPE,
  GSCR_GT_PLAYER_CONNECT,
  GSCR_GT_PLAYER_DISCONNECT,
  GSCR_GT_PLAYER_DAMAGE,
  GSCR_GT_PLAYER_KILLED,
  GSCR_GT_ENTITY_OUTSIDE_WORLD,
  GSCR_GT_GRENADE_SUICIDE,
  GSCR_GT_BULLET,
  GSCR_GT_VEHICLE,
  GSCR_GT_ENTITY_DAMAGE,
  GSCR_GT_UNUSED,
  GSCR_GT_PLAYER_LAST_STAND,
  GSCR_GT_PLAYER_RESUMED,
  GSCR_GT_HOST_MIGRATION,
  GSCR_GT_LOBBY_MEMBERS,
};

// A lobby member's record as the virtual lobby's snapshot hands it over: the callback copies it
// field by field into one struct per valid member.
constexpr int GSCR_LOBBY_MEMBER_INTS = 30;
constexpr int GSCR_LOBBY_MEMBER_MORE_INTS = 5;
constexpr int GSCR_LOBBY_MEMBER_TEXT_SIZE = 64;
struct GScrLobbyMember {
  bool valid;
  int32_t values[GSCR_LOBBY_MEMBER_INTS];
  char name[GSCR_LOBBY_MEMBER_TEXT_SIZE];
  char text[GSCR_LOBBY_MEMBER_TEXT_SIZE];
  int32_t moreValues[GSCR_LOBBY_MEMBER_MORE_INTS];
  bool flags[2];
  int32_t lastValue;
};

// The callbacks the combat code starts with its values pushed first.
enum GScrGameTypeCallback : int {
  GSCR_CB_PLAYER_DAMAGE,
  GSCR_CB_AGENT_DAMAGE,
  GSCR_CB_PLAYER_KILLED,
  GSCR_CB_AGENT_KILLED,
  GSCR_CB_ENTITY_DAMAGE,
  GSCR_CB_BULLET_HIT,
  GSCR_CB_VEHICLE_DAMAGE,
  GSCR_CB_COUNT,
};

// The whole loading phase: every builtin registered, the scripts of the game type, the map and
// (when enabled) the bots and agents loaded, the handles kept, loading ended. A required script
// or function that is missing is a drop error naming the script.
void GScr_LoadGameTypeScripts();
// Ends the script load that GScr_LoadGameTypeScripts left open (the level registers its player
// animations in between).
void GScr_EndLoadGameTypeScripts();
// Forgets every handle (the scripts they point into are gone).
void GScr_ClearLevelHandles();
const GScrLevelHandles* GScr_GetLevelHandles();

// Sets a combat callback's handle by hand (0 none).
void GScr_SetGameTypeCallback(int callback, uint32_t handle);
// Whether the scripts have that callback; its values are pushed only then.
bool GScr_HasGameTypeCallback(int callback);
// Starts the callback on the entity with the top argCount values.
void GScr_RunGameTypeCallback(int callback, uint32_t entnum, uint32_t argCount);

void GScr_StartGameTypeMain();
void GScr_CallbackStartGameType();
void GScr_CallbackPlayerConnect(GameEntity* player);
// A null reason is passed as "NULL".
void GScr_CallbackPlayerDisconnect(GameEntity* player, const char* reason);
// point and dir may be null (undefined); a hit location past the table is "none".
void GScr_CallbackPlayerDamage(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                               uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon, bool alt,
                               const float* point, const float* dir, uint32_t hitLoc, int timeOffset);
void GScr_CallbackAgentDamage(GameEntity* agent, GameEntity* inflictor, GameEntity* attacker, int damage,
                              uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon, bool alt,
                              const float* point, const float* dir, uint32_t hitLoc, int timeOffset);
void GScr_CallbackPlayerKilled(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                               uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                               uint32_t hitLoc, int timeOffset, int deathAnimDuration);
void GScr_CallbackAgentKilled(GameEntity* agent, GameEntity* inflictor, GameEntity* attacker, int damage,
                              uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                              uint32_t hitLoc, int timeOffset, int deathAnimDuration);
void GScr_CallbackGrenadeSuicide(GameEntity* player, GameEntity* inflictor, GameEntity* attacker, int damage,
                                 uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                                 uint32_t hitLoc, int timeOffset);
void GScr_CallbackPlayerLastStand(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                                  uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                                  uint32_t hitLoc, int timeOffset);
void GScr_CallbackPlayerResumed(GameEntity* player);
void GScr_CallbackEntityOutsideWorld(GameEntity* ent);
void GScr_CallbackHostMigration();
void GScr_CallbackLobbyMembers(const GScrLobbyMember* members, int count);
void GScr_StartBotsGameTypeMain();
void GScr_StartBotsMain();
void GScr_StartAgentsGameTypeMain();
void GScr_StartAgentsMain();
// eventName is a script string; position may be null (undefined).
void GScr_CallbackBotEvent(GameEntity* bot, uint32_t eventName, const float* position);
void GScr_CallbackAgentSpawned(GameEntity* agent);
