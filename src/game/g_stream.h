#pragma once
// What the server's per-client asset streaming reads of the game: the costumes of clients and
// agents, which player a client is shown, the camouflage table and the weapons that entities
// of the game's own tables carry.

#include <cstdint>

#include "bgame/bg_state.h"

struct CustomizationCostume;

constexpr int G_CAMO_TABLE_SIZE = 127;
constexpr int G_NO_SHOWN_CLIENT = 255;

// Not built yet: the costume record of a client's session.
CustomizationCostume* G_GetClientCostume(int clientNum);
// Not built yet: the costume record of an agent slot (0-23).
CustomizationCostume* G_GetAgentCostume(int agentIndex);
// Not built yet: the player shown to the client in place of its own (255 none).
int G_GetClientShownClient(int clientNum);
void G_SetClientShownClient(int clientNum, int shown);
// Not built yet: the camouflage table, entry camouflage - 1 (negative: the camouflage does not
// stream).
const int8_t* G_GetCamoTable();
// Not built yet: the weapons carried by the entities of the game's two weapon-carrier tables;
// returns how many were written.
int G_GetWeaponCarrierWeapons(WeaponValue* out, int capacity);
