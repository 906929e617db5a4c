#pragma once
// The script fields of an entity's companion records: its sentient (players, agents, bots)
// and, for players, its game client. Both tables are registered on class "entity" with the
// record kind in the field number.

#include "game/g_scr_fields.h"

struct Sentient;

constexpr int SENTIENT_FIELD_COUNT = 21;
constexpr int CLIENT_FIELD_COUNT = 30;

extern const ScriptFieldRow<Sentient> g_sentientFields[SENTIENT_FIELD_COUNT + 1];
extern const ScriptFieldRow<GameClient> g_clientFields[CLIENT_FIELD_COUNT + 1];

void G_RegisterSentientFields();
void G_RegisterClientFields();
// By row index; a row outside the table reads nothing and is not taken (false).
void Sentient_GetField(Sentient* sentient, int row);
bool Sentient_SetField(Sentient* sentient, int row);
void Client_GetField(GameClient* client, int row);
bool Client_SetField(GameClient* client, int row);

void Sentient_SavePrevNode(Sentient* sentient);
