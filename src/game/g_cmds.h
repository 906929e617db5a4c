#pragma once
// The game's client commands: chat to all or to the team, the old menus' and the Lua UI's
// responses, spectator following and the fixed spectator cameras; and the atmosphere
// configstring.

#include <cstdint>

#include "game/g_records.h"

constexpr int G_SAY_ALL = 0;
constexpr int G_SAY_TEAM = 1;
constexpr int G_SAY_TELL = 2;
constexpr int G_SAY_MAX_CHARS = 150;
constexpr int G_COMMAND_ARGS_SIZE = 1024;
constexpr int G_MENU_RESPONSE_RING = 18;
constexpr int G_SCRIPT_MENU_CONFIGSTRINGS = 3432;
constexpr int G_SCRIPT_MENUS = 50;
constexpr int G_ATMOSPHERE_CONFIGSTRING = 6;
constexpr int G_SPECTATOR_CAMERAS = 4;
constexpr int G_ATMOSPHERE_TEXT_SIZE = 255;

constexpr uint32_t G_DVAR_TEAM1_NAME = 0x95DFE0F5;
constexpr uint32_t G_DVAR_TEAM2_NAME = 0xAA34A498;
constexpr uint32_t G_DVAR_DEAD_CHAT = 0x3BC906A9;

void G_Say(GameEntity* sender, GameEntity* target, int mode, const char* text);
void G_SayTo(GameEntity* sender, GameEntity* target, int mode, char colour, const char* teamName, const char* name,
             const char* text);
void G_QueueMenuResponse(GameEntity* ent, const char* menu, const char* response, bool isInteger);
// One queued response per frame reaches the scripts; the window closes later in the frame.
void G_DeliverQueuedMenuResponse();
void G_EndMenuResponseWindow();
void G_ClearMenuResponses();
// Configstring 6: "atmosfog %s" with the prefix, else the text as it is.
void G_SetAtmosphere(const char* text, int size, bool prefix);
// The fixed spectator cameras the scripts place (settrzcamera moves a spectator to one).
void G_SetSpectatorCamera(int clientNum, int index, const float* origin, const float* angles);
