#pragma once
// The server's asset streaming as the player methods ask it: lists of weapons (their stream
// identities) and costume filters a client is about to see.

#include <cstdint>

#include "bgame/bg_state.h"

struct CostumeFilter;

constexpr int SV_STREAM_WEAPON_CAPACITY = 63;

// Not built yet: appends the weapon's stream identity while the count is below the capacity.
void SV_StreamAddWeapon(WeaponValue* list, int* count, int capacity, WeaponValue weapon);
// Not built yet: the weapons a player state carries, the list reduced to distinct streamed
// assets, and the weapons the client wants streamed now.
int SV_StreamGatherPlayerWeapons(int clientNum, const PlayerState* ps, WeaponValue* list, int capacity);
int SV_StreamDedupeWeapons(WeaponValue* list, int count);
int SV_StreamGetWantedWeapons(int clientNum, WeaponValue* list, int capacity);
// Not built yet: the requests; non-zero when the streaming took them (or has them loaded).
int SV_StreamRequestCostumes(int clientNum, const CostumeFilter* filters, int count);
int SV_StreamRequestWeapons(int clientNum, const WeaponValue* weapons, int count);
int SV_StreamAreWeaponsLoaded(int clientNum, const WeaponValue* weapons, int count);
void SV_StreamSetHint(int clientNum, int value);
