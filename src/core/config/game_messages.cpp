/*
 * Expands numbered game messages, converts surface-type names and numbers, and computes texture
 * coordinates of atlas cells. Message keys sit in an open-addressed hash table, and a key's entry
 * in it is the number a message carries. Com_InitGameMessageKeys has to fill the table before a
 * message can be expanded. Colliding keys take the next free entry, so two programs agree on the
 * numbers only if they add the same keys in the same order. The surface and atlas functions share
 * no changing state with the messages.
 */
#include "core/config/game_messages.h"

#include <cstdlib>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"

// The hash table's pointers lead into keys, not to the callers' strings, so a caller's key need
// not outlive the call that adds it.
struct GameMessageGlobals {
  char keys[GAME_MESSAGE_KEY_MAX_COUNT][GAME_MESSAGE_KEY_SIZE];
  int keyCount;
  const char* hashTable[GAME_MESSAGE_HASH_SIZE];
};

static GameMessageGlobals s_gameMessages;

// Order and spelling both matter: the spelling gives the hash, and the order decides which of two
// colliding keys gets the earlier entry. A change to either can renumber messages.
static const char* const s_gameMessageKeys[] = {
    "KILLSTREAKS_AGENT_MAX",
    "KILLSTREAKS_AIR_SPACE_TOO_CROWDED",
    "ZOMBIE_CIVILIANS_RESCUE_START",
    "ZOMBIE_CIVILIANS_RESCUE_FAIL",
    "ZOMBIE_CIVILIANS_RESCUE_SUCCESS",
    "MP_FRIENDLY_FIRE_WILL_NOT",
    "MP_OBITUARY_NEUTRAL",
    "MP_OBITUARY_ENEMY",
    "MP_OBITUARY_FRIENDLY",
    "KILLSTREAKS_TOO_MANY_DOGS",
    "KILLSTREAKS_ALREADY_HAVE_DOG",
    "KILLSTREAKS_UNAVAILABLE",
    "MP_TOO_MANY_VEHICLES",
    "MP_DRONE_PLACEMENT_INVALID",
    "MP_AIR_SPACE_TOO_CROWDED",
    "MP_TRACKING_DRONE_UNAVAILABLE",
    "TRACKING_DRONE_DESTROYED",
    "RELEASE DRONE",
    "HORDE_ARMORY_TURRET_DENIED",
    "HORDE_ARMORY_OFFLINE",
    "KILLSTREAKS_HEAVY_EXO_IN_USE",
    "KILLSTREAKS_NUKE_ALREADY_INBOUND",
    "MP_FRIENDLY_TACTICAL_NUKE",
    "MP_ORBITALSUPPORT_IN_USE",
    "MP_CONNECTED",
    "RANK_PLAYER_WAS_PROMOTED",
    "KILLSTREAKS_SENTRY_IN_USE",
    "MP_AUTOBALANCE_NEXT_ROUND",
    "MP_AUTOBALANCE_SECONDS",
    "ZOMBIES_NEED_EXO_SUIT",
    "ZOMBIES_TERMINAL_COOLDOWN_SECS",
    "MP_UNAVAILABLE_FOR_N",
    "MP_UNAVAILABLE_FOR_N_WHEN_NUKE",
    "MP_UNAVAILABLE_FOR_N_WHEN_EMP",
    "MP_UNAVAILABLE_USING_TURRET",
    "MP_UNAVILABLE_IN_LASTSTAND",
    "ZOMBIES_EQUIPMENT_FULL",
    "ZOMBIES_AMMO_FULL",
    "ZOMBIES_REQUIRES_LEVEL_20",
    "ZOMBIES_MAX_LEVEL_20",
    "ZOMBIES_MAX_LEVEL_25",
    "MP_EXPLOSIVES_UNAVAILABLE_FOR_N",
    "ZOMBIES_STREAK_LIMIT",
    "ZOMBIES_SENTRY_TURRET_MAX",
    "ZOMBIE_SQUADMATE_AGENT_MAX",
    "ZOMBIE_SQUADMATE_SQUADMATE_REQUEST",
    "ZOMBIE_CIVILIANS_SUCCESS_SILVER_END_ROUND",
    "ZOMBIE_CIVILIANS_SUCCESS_GOLD_END_ROUND",
    "ZOMBIE_CIVILIANS_SUCCESS_END_ROUND",
    "ZOMBIE_CIVILIANS_FAIL_END_ROUND",
    "ZOMBIE_CIVILIANS_POWER_RESTORED",
    "ZOMBIE_BRG_TOXIC_EVENT_STOP",
    "MP_PRISON_IN_USE",
    "ZOMBIES_PLUS_CREDITS",
    "ZOMBIES_NEED_MORE_MONEY",
    "GAME_INACTIVEDROPWARNING",
};
// Pins the count, so a key added or removed here does not compile until this number changes too.
// The 56 keys leave 8 of the 64 places for later calls of Com_AddGameMessageKey.
static_assert(sizeof(s_gameMessageKeys) / sizeof(s_gameMessageKeys[0]) == 56);
static_assert(sizeof(s_gameMessageKeys) / sizeof(s_gameMessageKeys[0]) <=
              GAME_MESSAGE_KEY_MAX_COUNT);

static int Com_GameMessageStart(const char* text, int length) {
  // The mask works as a remainder because the table size is a power of two: a hash of 1030 gives
  // 1030 & 1023 = 6.
  return static_cast<int>(Com_HashString(text, length) & (GAME_MESSAGE_HASH_SIZE - 1));
}

static bool Com_GameMessageKeyMatches(const char* key, const char* text, int length) {
  if (length <= 0) {
    return I_stricmp(key, text) == 0;
  }
  // The length test rejects keys that merely begin with the text: for the 5 characters "MP_CO" the
  // comparison accepts "MP_CONNECTED", but its 12 characters are more than 5.
  return I_strnicmp(key, text, length) == 0 && static_cast<int>(strlen(key)) <= length;
}

void Com_InitGameMessageKeys() {
  // The pointers have to go along with the count, since the key slots are handed out again from
  // the first one.
  memset(s_gameMessages.hashTable, 0, sizeof(s_gameMessages.hashTable));
  s_gameMessages.keyCount = 0;
  for (const char* key : s_gameMessageKeys) {
    Com_AddGameMessageKey(key);
  }
}

void Com_AddGameMessageKey(const char* key) {
  // A key already present, in whatever case, keeps its entry and uses no second slot.
  if (Com_FindGameMessageSlot(key, 0) >= 0) {
    return;
  }
  if (s_gameMessages.keyCount >= GAME_MESSAGE_KEY_MAX_COUNT) {
    Com_Error(ERR_FATAL, "Com_AddGameMessageKey: more than %d keys (GAME_MESSAGE_KEY_MAX_COUNT)",
              GAME_MESSAGE_KEY_MAX_COUNT);
    return;
  }
  // A key that is too long is refused rather than cut, because a cut key would be stored under the
  // hash of a different text.
  if (strlen(key) >= GAME_MESSAGE_KEY_SIZE) {
    Com_Error(ERR_FATAL, "Com_AddGameMessageKey: key '%s' longer than %d characters", key,
              GAME_MESSAGE_KEY_SIZE - 1);
    return;
  }
  char* slot = s_gameMessages.keys[s_gameMessages.keyCount++];
  I_strncpy(slot, key, GAME_MESSAGE_KEY_SIZE);
  int entry = Com_GameMessageStart(slot, 0);
  // Linear probing: a taken entry passes the key on to the next, and entry 1023 wraps to 0. The
  // loop ends because at most 64 of the 1024 entries are ever taken.
  while (s_gameMessages.hashTable[entry]) {
    entry = (entry + 1) & (GAME_MESSAGE_HASH_SIZE - 1);
  }
  s_gameMessages.hashTable[entry] = slot;
}

int Com_FindGameMessageSlot(const char* text, int length) {
  if (!text) {
    return -1;
  }
  int entry = Com_GameMessageStart(text, length);
  // The table never fills (64 keys in 1024 entries), but the walk is bounded regardless.
  for (int probes = 0; probes < GAME_MESSAGE_HASH_SIZE; probes++) {
    const char* key = s_gameMessages.hashTable[entry];
    // Keys are never removed one at a time, so an empty entry proves that the key is absent:
    // adding it would have filled this place.
    if (!key) {
      return -1;
    }
    if (Com_GameMessageKeyMatches(key, text, length)) {
      return entry;
    }
    entry = (entry + 1) & (GAME_MESSAGE_HASH_SIZE - 1);
  }
  return -1;
}

void Com_ExpandGameMessage(const char* text, char* output, int size) {
  if (!output || size <= 0) {
    return;
  }
  if (!text) {
    output[0] = '\0';
    return;
  }
  // In "-12-abc" this finds the dash before "abc". A text that starts with a dash but has no
  // second one, such as "-5", is an ordinary text and is copied.
  const char* second = text[0] == '-' ? strchr(text + 1, '-') : nullptr;
  if (!second) {
    I_strncpy(output, text, size);
    return;
  }
  char number[GAME_MESSAGE_NUMBER_MAX_CHARS + 1];
  int digits = static_cast<int>(second - (text + 1));
  // Fifteen digits fit both the buffer and a long long, so atoll cannot overflow on a longer
  // number.
  if (digits > GAME_MESSAGE_NUMBER_MAX_CHARS) {
    digits = GAME_MESSAGE_NUMBER_MAX_CHARS;
  }
  memcpy(number, text + 1, static_cast<size_t>(digits));
  number[digits] = '\0';
  long long entry = atoll(number);
  // The text comes from the network: a number that names no key gives nothing.
  if (entry < 0 || entry >= GAME_MESSAGE_HASH_SIZE || !s_gameMessages.hashTable[entry]) {
    output[0] = '\0';
    return;
  }
  I_strncpy(output, s_gameMessages.hashTable[entry], size);
  // The rest follows the key directly; a space between them has to be part of the message.
  I_strncat(output, size, second + 1);
}

// ---------------------------------------------------------------------------------------------
// Surface types: the first rows of the material surface parameters, the type index in bits
// 20..25 of the surface flags.

struct SurfaceTypeRow {
  const char* name;
  uint32_t surfaceFlags;
};

#define SURF(index, name) \
  { name, static_cast<uint32_t>(index) << SURFACE_TYPE_SHIFT }
// Position counts as well as the index: Com_GetSurfaceTypeName reads type N from row N - 1, while
// Com_SurfaceTypeFromName reads the number from the flags. The row with index 0 therefore has to
// stay last, where no valid type number reaches it.
static const SurfaceTypeRow s_surfaceTypes[SURFACE_TYPE_COUNT] = {
    SURF(1, "bark"),
    SURF(2, "brick"),
    SURF(3, "carpet"),
    SURF(4, "cloth"),
    SURF(5, "concrete"),
    SURF(6, "dirt"),
    SURF(7, "flesh"),
    SURF(8, "foliage_debris"),
    SURF(9, "glass"),
    SURF(10, "grass"),
    SURF(11, "gravel"),
    SURF(12, "ice"),
    SURF(13, "metal_solid"),
    SURF(14, "metal_grate"),
    SURF(15, "mud"),
    SURF(16, "paper"),
    SURF(17, "plaster"),
    SURF(18, "rock"),
    SURF(19, "sand"),
    SURF(20, "snow"),
    SURF(21, "water_waist"),
    SURF(22, "wood_solid"),
    SURF(23, "asphalt"),
    SURF(24, "ceramic"),
    SURF(25, "plastic_solid"),
    SURF(26, "rubber"),
    SURF(27, "fruit"),
    SURF(28, "paintedmetal"),
    SURF(29, "riotshield"),
    SURF(30, "slush"),
    SURF(31, "asphalt_wet"),
    SURF(32, "asphalt_debris"),
    SURF(33, "concrete_wet"),
    SURF(34, "concrete_debris"),
    SURF(35, "foliage_vegetation"),
    SURF(36, "foliage_leaves"),
    SURF(37, "grass_tall"),
    SURF(38, "metal_hollow"),
    SURF(39, "metal_vehicle"),
    SURF(40, "metal_thin"),
    SURF(41, "metal_wet"),
    SURF(42, "metal_debris"),
    SURF(43, "plastic_hollow"),
    SURF(44, "plastic_tarp"),
    SURF(45, "rock_wet"),
    SURF(46, "rock_debris"),
    SURF(47, "water_ankle"),
    SURF(48, "water_knee"),
    SURF(49, "wood_hollow"),
    SURF(50, "wood_wet"),
    SURF(51, "wood_debris"),
    SURF(52, "cushion"),
    SURF(0, "clipmissile"),
};
#undef SURF

int Com_SurfaceTypeFromName(const char* name) {
  if (!name) {
    return -1;
  }
  // "default" has no row of its own, so it is answered before the search.
  if (I_stricmp(name, "default") == 0) {
    return 0;
  }
  for (const SurfaceTypeRow& row : s_surfaceTypes) {
    if (I_stricmp(row.name, name) == 0) {
      // For "concrete" the flags are 0x500000, and the shift by 20 gives back 5.
      return static_cast<int>((row.surfaceFlags & SURFACE_TYPE_MASK) >> SURFACE_TYPE_SHIFT);
    }
  }
  return -1;
}

// Types 1 to 52 have names; 0 and numbers out of range give "default". The conversion does not
// always round-trip: "clipmissile" becomes 0, which reads back as "default".
const char* Com_GetSurfaceTypeName(int index) {
  if (index < 1 || index >= SURFACE_TYPE_COUNT) {
    return "default";
  }
  return s_surfaceTypes[index - 1].name;
}

// ---------------------------------------------------------------------------------------------
// Atlas cells.

void Com_AtlasCellUV(uint32_t cell, uint32_t columns, uint32_t rows, float* u, float* width,
                     float* v, float* height) {
  // An atlas without columns or rows (a damaged asset) is one cell.
  if (columns == 0) columns = 1;
  if (rows == 0) rows = 1;
  *width = 1.0f / static_cast<float>(columns);
  *height = 1.0f / static_cast<float>(rows);
  *u = static_cast<float>(cell % columns) * *width;
  *v = static_cast<float>(cell / columns) * *height;
}

// Gives the same result as Com_AtlasCellUV for sizes that are powers of two, with a mask and a
// shift in place of the divisions. With columnBits 2 and rowBits 1, cell 6 is column 6 & 3 = 2 of
// row 6 >> 2 = 1, so u is 0.5, v is 0.5, width 0.25 and height 0.5. Cells past the last row are
// not wrapped: cell 8 gives v = 1.0.
void Com_AtlasCellUVPow2(uint32_t cell, uint32_t columnBits, uint32_t rowBits, float* u,
                         float* width, float* v, float* height) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so the counts are reduced to 0..31.
  columnBits &= 31;
  rowBits &= 31;
  uint32_t columns = 1u << columnBits;
  uint32_t rows = 1u << rowBits;
  *width = 1.0f / static_cast<float>(columns);
  *height = 1.0f / static_cast<float>(rows);
  *u = static_cast<float>(cell & (columns - 1)) * *width;
  *v = static_cast<float>(cell >> columnBits) * *height;
}
