#pragma once
// The game's handler of the lobby's pushes, one instance per local controller slot: a lost
// connection, clan and user-group refreshes. Pushes the game does not handle fall to the
// middleware's defaults.

#include <cstdint>

#include "online/services/qv_lobby_event_handler.h"

constexpr int ZQ_LOBBY_EVENT_HANDLERS = 8;
// "zq_disconnectOnLoginElsewhere" (bool, on): a login elsewhere ends the connection.
constexpr const char* ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING = "zq_disconnectOnLoginElsewhere";

// What the refreshes reach above the online platform (the clan and user-group lists); unset
// entries do nothing.
struct zqLobbyEventHooks {
  void (*clanRequestRefresh)(int controller);
  void (*userGroupsRequestRefresh)(int controller);
};
void zqLobbyEvent_SetHooks(const zqLobbyEventHooks& hooks);

// The static handler of instance 0 to 7, else null.
qvLobbyEventHandler* zqLobbyEventHandler_Get(int instance);
// A body beginning "SOEC:" refreshes the controller's clan, "SOUG:" its user groups.
void Online_OnTextNotification(int controller, const uint8_t* body, uint32_t length);
void zqLobbyEvent_RegisterSettings();
