#pragma once
// The Game library: the rows the HUD scripts read the local player's state through, and the C
// getters the HUD watches and the countdowns share with them.

#include <cstdint>

struct LUILibraryRow;
struct PlayerState;
struct Material;

constexpr int LUI_VIEWMODEL_ENTITY = 2047;
constexpr int LUI_VIEWMODEL_LEFT_ENTITY = 2046;
constexpr int LUI_GAME_ENTITY_COUNT = 2048;
constexpr int LUI_PERK_SLOTS = 9;
constexpr int LUI_PERK_BITS = 102;

// The player-state rows of the Game table, ended by a row of nulls.
const LUILibraryRow* LUI_GetGamePlayerRows();
// The local client the Game rows act for: the UI's current one, outside a client's frame the
// first active one.
int LUI_GetRowClient();
// The scoreboard, team and player-name rows.
const LUILibraryRow* LUI_GetGameScoreRows();
// The voice and mute rows and the ranked season.
const LUILibraryRow* LUI_GetGameVoiceRows();
// The weapon, ammunition, action-slot, perk and kill-cam rows.
const LUILibraryRow* LUI_GetGameWeaponRows();

// The server time in ms while the local client's client game runs, else 0.
int32_t LUI_GetServerTime(int localClient);
// The match's end time in ms while the client game runs, else 0.
int32_t LUI_GetMatchEndTime(int localClient);
// Whether the latest user command's buttons meet mask; false without a command.
bool LUI_GetLatestButtons(int localClient, uint32_t mask);
// The perk number in a perk slot (0 for a slot out of range).
int LUI_GetPerkInSlot(int localClient, int slot);
// The local player's team: 0 none, 1 or 2, 3 spectator.
int LUI_GetLocalPlayerTeam(int localClient);
// The score of team 1 or 2; false for any other team.
bool LUI_GetTeamScore(int localClient, int team, int32_t* score);
// The voice icon of a score row's client: "voice_off" while muted (talking or not), else
// "voice_on" while talking, else null.
const char* LUI_GetVoiceIconName(int clientNum);

// The player values the rows and the watches share; null player states answer 0 / false.
int LUI_PlayerStance(const PlayerState* ps);
bool LUI_IsStunned(int localClient);
bool LUI_CheckWeapLockBlink(int localClient, float rate);
bool LUI_PlayerADSFull(const PlayerState* ps);

// The weapon and action-slot values of the weapon rows (ClipAmmoLeft .. ShotCountLeft,
// PlayerActionSlotAmmo, PlayerActionSlotActive by watch id); false when there is no value.
bool LUI_GetWeaponWatchValue(int localClient, int watchId, int index, int32_t* value);
// The localized display name of the displayed weapon (mode aware) into buffer; false, with an
// empty buffer, without a current UI client, while driving, with the weapon hidden or without
// a weapon.
bool LUI_GetWeaponDisplayName(int localClient, char* buffer, int size);
// The icon of an action slot, null for none.
const Material* LUI_GetActionSlotMaterial(int localClient, int slot);
