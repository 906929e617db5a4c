#pragma once
// Script HUD elements on the server: the level-wide array that scripts fill through the
// "hudelem" class (fields and methods), and the per-frame copy of what each player may see into
// the two element lists of its player state.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_hud_elem.h"

struct GameClient;
struct GameEntity;
struct PlayerState;

constexpr int HUDELEM_MAX = 1024;
constexpr int HUDELEM_EXTENDED_PARAM_COUNT = 14;
constexpr uint8_t HUDELEM_ALL_CLIENTS = 255;
// Pulse effect counters run modulo this.
constexpr int HUDELEM_PULSE_COUNTER_RANGE = 16;
constexpr int32_t HUDELEM_TAG_NONE = 254;
constexpr int HUDELEM_FIELD_COUNT = 24;

// The lists of HudElem_RunFrame and HudElem_ClearClientCopies.
constexpr int HUDELEM_LIST_ARCHIVED = 1;
constexpr int HUDELEM_LIST_CURRENT = 2;

enum HudElemKind : uint32_t {
  HE_TYPE_FREE = 0,
  HE_TYPE_TEXT = 1,
  HE_TYPE_VALUE = 2,
  HE_TYPE_PLAYERNAME = 3,
  HE_TYPE_MATERIAL = 4,
  HE_TYPE_TIMER_DOWN = 5,
  HE_TYPE_TIMER_UP = 6,
  HE_TYPE_TIMER_STATIC = 7,
  HE_TYPE_TENTHS_TIMER_DOWN = 8,
  HE_TYPE_TENTHS_TIMER_UP = 9,
  HE_TYPE_TENTHS_TIMER_STATIC = 10,
  HE_TYPE_CLOCK_DOWN = 11,
  HE_TYPE_CLOCK_UP = 12,
  HE_TYPE_WAYPOINT = 13,
  HE_TYPE_14 = 14,
  HE_TYPE_15 = 15,
  HE_TYPE_16 = 16,
  HE_TYPE_17 = 17,
};

constexpr int32_t HE_FLAG_FOREGROUND = 0x1;
constexpr int32_t HE_FLAG_HIDE_WHEN_DEAD = 0x2;
constexpr int32_t HE_FLAG_HIDE_WHEN_IN_MENU = 0x4;
constexpr int32_t HE_FLAG_WAYPOINT_A = 0x8;
constexpr int32_t HE_FLAG_WAYPOINT_B = 0x10;
constexpr int32_t HE_FLAG_WAYPOINT_ENABLED = 0x20;
constexpr int32_t HE_FLAG_ALL_TEAMS = 0x40;  // made for team 3
constexpr int32_t HE_FLAG_WAYPOINT_POSITIVE = 0x80;
constexpr int32_t HE_FLAG_WAYPOINT_C = 0x100;
constexpr int32_t HE_FLAG_POSITION_IN_WORLD = 0x400;
constexpr int32_t HE_FLAG_WAYPOINT_OFFSET = 0x800;
constexpr int32_t HE_FLAG_HUD_LIGHTING = 0x1000;
constexpr int32_t HE_FLAG_WAYPOINT_OPTION = 0x2000;

// One element of the level: the networked part, then what only the game reads.
struct GameHudElem {
  HudElem elem;
  uint8_t clientNum;  // 255: every player
  uint32_t team;      // 0 every team; 3 every team as well, with HE_FLAG_ALL_TEAMS
  int32_t archived;
  int32_t showInKillcam;
};
// The game-state archive holds the whole array: 1024 records of 208 bytes.
static_assert(sizeof(GameHudElem) == 208, "GameHudElem is 208 bytes");
static_assert(offsetof(GameHudElem, clientNum) == 192);

// The first free element in index order, initialised for the client (255 all) and team; null
// when all 1024 are in use.
GameHudElem* HudElem_Alloc(int clientNum, int team);
// Element n (0 to 1023).
GameHudElem* HudElem_Get(int index);
// The element's block of extended parameters.
float* HudElem_ExtendedParams(const GameHudElem* hud);
// The client's lists refilled from the elements it may see (which: HUDELEM_LIST_* bits).
void HudElem_RunFrame(GameClient* client, int clientNum, int which);
// The listed slots emptied from the first up to the first empty one.
void HudElem_ClearClientCopies(PlayerState* ps, int which);
// A leaving client's own elements destroyed.
void HudElem_FreeClientElems(GameEntity* ent);
// Every element destroyed and the array cleared (level shutdown, game-state restore).
void HudElem_FreeAll();
void HudElem_ClearStrings(GameHudElem* hud);
// The creation defaults of the networked part and the game's own fields; clientNum, team and
// index are the caller's.
void HudElem_SetGameDefaults(GameHudElem* hud);

// The "hudelem" class's fields: registration, and the read and write of field row n of element
// index with the value (for writes) as script argument 0.
void G_RegisterHudElemFields();
void HudElem_GetField(uint32_t index, int row);
void HudElem_SetField(uint32_t index, int row);
// Writes the index of argument 0 among the names (ASCII case ignored) into the row's bits; a
// name not among them is a script error.
void HudElem_SetEnumField(GameHudElem* hud, int row, const char* const* names, int count);

// The element's script object told "death" and freed, then the element.
void Scr_FreeHudElem(GameHudElem* hud);
void Scr_PushHudElem(const GameHudElem* hud);

// The pulse counter of the elements of all players (each client keeps its own).
uint32_t* HudElem_LevelPulseCounter();
