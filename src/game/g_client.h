#pragma once
// The game module as the server reaches it: clients connecting, entering, changing their
// userinfo and running their commands, the level frame, and the game's generator.

#include <cstdint>

#include "bgame/bg_state.h"
#include "game/g_frame.h"

// Not built yet: asks the game to take a client; null when accepted, else the refusal text.
const char* ClientConnect(int clientNum, uint16_t pers);
// Not built yet: the game reads the client's userinfo again.
void ClientApplyUserinfo(int clientNum);
// Not built yet: the client's first entry into the world.
void ClientBeginPlay(int clientNum);
// Not built yet: a client restored from a migration enters the world again.
void ClientResumePlay(int clientNum);
// Not built yet: a client command the server does not know; false when the game does not
// either.
bool ClientConsoleCommand(int clientNum);
// Not built yet: runs the client's newest user command.
void ClientRunUserCmd(int clientNum);
// Not built yet: records the server time of a command the client sent.
void G_SetClientCommandTime(int clientNum, int32_t time);
// Not built yet: the server rejected the weapon a command asked for.
void G_NotifyWeaponSwitchInvalid(int clientNum, WeaponValue weapon);
// Not built yet: the client's talk mask and auto-mantle switch in its game record.
void G_SetClientTalkMask(int clientNum, uint32_t mask);
void G_SetClientAutoMantle(int clientNum, bool on);
// Not built yet: the game registers its weapons while the weapon table is empty.
void G_RegisterWeapons();
// Not built yet: the game's own hooks for changed constant-string configstrings.
void G_AttachConstStringHooks();
// 0 to n - 1 from the game's generator (the level start seeds it).
int32_t G_RandomInt(int32_t n);
