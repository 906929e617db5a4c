/*
 * Turns map and game type names into presence numbers and passes them to the platform's presence
 * calls. The two lookups are pure and give 0 for an unknown name; the setters for map and game
 * type first check that no local server runs, while the lobby and party setters skip that check.
 */
#include "online/platform/live_presence.h"

#include <strings.h>

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "online/platform/live_flow.h"

namespace {

struct LiveMapPresence {
  const char* map;
  uint32_t value;
};

const LiveMapPresence s_mapPresence[] = {
    {"mp_vlobby_room", 1}, {"mp_backlot", 2},   {"mp_bloc", 3},      {"mp_bog", 4},
    {"mp_cargoship", 5},   {"mp_citystreets", 6}, {"mp_convoy", 7},  {"mp_countdown", 8},
    {"mp_crash", 9},       {"mp_crossfire", 10},  {"mp_farm", 11},   {"mp_overgrown", 12},
    {"mp_pipeline", 13},   {"mp_shipment", 14},   {"mp_showdown", 15}, {"mp_strike", 16},
    {"mp_vacant", 17},
};

// Each game type takes the values 1 to 12 in this order for variant 0, then 13 to 24 for
// variant 1 and 25 to 36 for variant 2; "vlobby" variant 0 is 0.
const char* const s_gameTypePresence[] = {"ball", "conf", "dd", "dm", "dom", "gun",
                                          "hp",   "koth", "sab", "sd", "war", "ctf"};
// Also the step between variants: a thirteenth name would move variant 1's first value from 13 to
// 14, and a reordered list changes the values too.
constexpr int LIVE_PRESENCE_GAME_TYPES = sizeof(s_gameTypePresence) / sizeof(s_gameTypePresence[0]);
constexpr int LIVE_PRESENCE_VARIANTS = 3;

bool Live_LocalServerRuns() { return Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING); }

}  // namespace

uint32_t Live_GetMapPresence(const char* mapName) {
  if (!mapName) return 0;
  for (const LiveMapPresence& row : s_mapPresence) {
    if (strcasecmp(row.map, mapName) == 0) return row.value;
  }
  return 0;
}

uint32_t Live_GetGameTypePresence(const char* gameType, int variant) {
  // Without the range check, a variant of 3 would give numbers past 36.
  if (!gameType || variant < 0 || variant >= LIVE_PRESENCE_VARIANTS) return 0;
  for (int i = 0; i < LIVE_PRESENCE_GAME_TYPES; i++) {
    // "dom" has index 4, so variant 1 gives 1 * 12 + 4 + 1 = 17; "ctf" in variant 2 gives the
    // highest value, 36.
    if (strcmp(s_gameTypePresence[i], gameType) == 0)
      return static_cast<uint32_t>(variant * LIVE_PRESENCE_GAME_TYPES + i + 1);
  }
  return 0;
}

void Live_SetMapPresence(const char* mapName) {
  if (Live_LocalServerRuns()) return;
  uint32_t value = Live_GetMapPresence(mapName);
  // An unknown map sends nothing, so the earlier activity stays.
  if (value) Presence_SetActivity(0, LIVE_PRESENCE_ACTIVITY_IN_GAME, value);
}

void Live_SetGameTypePresence(int controller, const char* gameType, int variant) {
  if (Live_LocalServerRuns()) return;
  // Here an unknown game type is sent on as 0.
  Presence_SetGameType(controller, Live_GetGameTypePresence(gameType, variant));
}

void Live_SetLobbyPresence(int controller) { Presence_SetInLobby(controller); }
void Live_SetPartyPresence(int controller) { Presence_SetInParty(controller); }
