#pragma once
// HUD int watches: the fixed table of named values the HUD kinds follow without a script call,
// computed from the game and cached per frame (or for several frames) by watch id.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct Material;

constexpr int LUI_WATCH_COUNT = 44;
constexpr int LUI_WATCH_TEXT_SIZE = 128;
constexpr int LUI_WATCH_INDEX_MASK = 0x7fff;
constexpr uint32_t LUI_WATCH_SWITCH_BIT = 0x8000;

enum LUIWatchId : int {
  LUI_WATCH_UNKNOWN = 0,
  LUI_WATCH_CLIP_AMMO_LEFT = 1,
  LUI_WATCH_CLIP_AMMO_RIGHT = 2,
  LUI_WATCH_CLIP_AMMO_MAX = 3,
  LUI_WATCH_STOCK_AMMO = 4,
  LUI_WATCH_ALT_MODE_AMMO = 5,
  LUI_WATCH_LETHAL_COUNT = 6,
  LUI_WATCH_TACTICAL_COUNT = 7,
  LUI_WATCH_WEAPON_CLASS = 8,
  LUI_WATCH_SHOT_COUNT_RIGHT = 9,
  LUI_WATCH_SHOT_COUNT_LEFT = 10,
  LUI_WATCH_JAMMED = 11,
  LUI_WATCH_RADAR_ENABLED = 12,
  LUI_WATCH_STUNNED = 13,
  LUI_WATCH_PLAYER_STANCE = 14,
  LUI_WATCH_PLAYER_MELEE = 15,
  LUI_WATCH_ACTION_SLOT_AMMO = 16,
  LUI_WATCH_ACTION_SLOT_MATERIAL = 17,
  LUI_WATCH_ACTION_SLOT_ACTIVE = 18,
  LUI_WATCH_FRAG_MATERIAL = 19,
  LUI_WATCH_FLASH_MATERIAL = 20,
  LUI_WATCH_GAMEPAD_ENABLED = 21,
  LUI_WATCH_RETICLE_ZOOM = 22,
  LUI_WATCH_PLAYER_ADS = 23,
  LUI_WATCH_PLAYER_RELOADING = 24,
  LUI_WATCH_PLAYER_SWITCHING = 25,
  LUI_WATCH_MOVEMENT_FLAGS = 26,
  LUI_WATCH_ON_TURRET = 27,
  LUI_WATCH_DRIVING_VEHICLE = 28,
  LUI_WATCH_ONLINE_FRIENDS = 29,
  LUI_WATCH_TEAM_SCORE_FRIENDLY = 30,
  LUI_WATCH_TEAM_SCORE_ENEMY = 31,
  LUI_WATCH_PLAYER_HEALTH = 32,
  LUI_WATCH_PLAYER_MAX_HEALTH = 33,
  LUI_WATCH_PLAYER_ARMOR = 34,
  LUI_WATCH_TALKING = 35,
  LUI_WATCH_TALKER = 36,
  LUI_WATCH_DOWNLOAD_PROGRESS = 37,
  LUI_WATCH_PARTY_STATUS = 38,
  LUI_WATCH_VOICE_STATUS = 39,
  LUI_WATCH_PERK_CHANGED = 40,
  LUI_WATCH_JAVELIN_ACTIVE = 41,
  LUI_WATCH_ATTACK_BUTTON = 42,
  LUI_WATCH_PERK_SLOT_CHANGED = 43,
};

// The id of the first watch named exactly name, LUI_WATCH_UNKNOWN when none.
int LUI_FindIntWatch(const char* name);
// Whether the watch has a number now, written to value.
bool LUI_GetIntWatch(int localClient, int id, int index, int32_t* value);
// The material watches (action slot icon, lethal and tactical icons); false for the others.
bool LUI_GetMaterialWatch(int localClient, int id, int index, const Material** material);
// The text watch (the lobby status) into a buffer of LUI_WATCH_TEXT_SIZE bytes.
bool LUI_GetTextWatch(int localClient, int id, int index, char* buffer);
// Hands every cached row its run of the shared entries (start-up).
void LUI_InitIntWatchCaches();
// Once per UI frame of local client 0: rows whose period ran out forget their values.
void LUI_AgeIntWatchCaches(int localClient);
// How many values the watches computed since start-up (what the caches save is measured by it).
uint32_t LUI_GetIntWatchComputeCount();

// An optional trailing argument of a watch row into the element's kind half-word: a number
// fills the 15-bit index (the switch kept), a boolean the switch bit (the index kept); absent
// or nil clears it; another type raises the empty error.
void LUI_ReadWatchIndexArgument(int argIndex, LUIElement* element, lua_State* L);
void LUI_ReadWatchSwitchArgument(int argIndex, LUIElement* element, lua_State* L);
