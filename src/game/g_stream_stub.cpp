#include "game/g_stream.h"

#include <cstring>

#include "game/g_records.h"
#include "playerdata/costume_models.h"

namespace {
struct StreamStandIn {
  CustomizationCostume clients[MAX_GAME_CLIENTS];
  CustomizationCostume agents[MAX_GAME_AGENTS];
  int shown[MAX_GAME_CLIENTS];
  int8_t camo[G_CAMO_TABLE_SIZE];
};
}  // namespace

static StreamStandIn& Records() {
  static StreamStandIn s_records = [] {
    StreamStandIn records{};
    for (int& shown : records.shown) shown = G_NO_SHOWN_CLIENT;
    memset(records.camo, -1, sizeof(records.camo));
    return records;
  }();
  return s_records;
}

// Not built yet: the game's session records are kept here; nobody fills them but their callers.
CustomizationCostume* G_GetClientCostume(int clientNum) { return &Records().clients[clientNum]; }
CustomizationCostume* G_GetAgentCostume(int agentIndex) { return &Records().agents[agentIndex]; }
int G_GetClientShownClient(int clientNum) { return Records().shown[clientNum]; }
void G_SetClientShownClient(int clientNum, int shown) { Records().shown[clientNum] = shown; }
// Not built yet: no camouflage table is read, so no camouflage streams.
const int8_t* G_GetCamoTable() { return Records().camo; }
// Not built yet: the game's weapon-carrier tables are empty.
int G_GetWeaponCarrierWeapons(WeaponValue*, int) { return 0; }
