#pragma once
// The game's handler of the lobby's pushes, one instance per local controller slot: a lost
// connection, clan and user-group refreshes, the inventory, store and supply-drop pushes and
// changed publisher files. Pushes the game does not handle fall to the middleware's defaults.

#include <cstdint>

#include "online/services/qv_lobby_event_handler.h"

constexpr int ZQ_LOBBY_EVENT_HANDLERS = 8;
// "zq_disconnectOnLoginElsewhere" (bool, on): a login elsewhere ends the connection.
constexpr const char* ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING = "zq_disconnectOnLoginElsewhere";

// What the pushes reach above the online platform (clans, user groups, the player's inventory
// and store, supply drops, publisher files); the engine sets them at start-up, unset entries do
// nothing. Arrays and texts live only during the call.
struct zqLobbyEventHooks {
  void (*clanRequestRefresh)(int controller);
  void (*userGroupsRequestRefresh)(int controller);
  void (*storeOnItemsGranted)(uint64_t playerId, uint32_t value, uint32_t count, const uint32_t* itemIds);
  void (*inventoryOnItemListPush)(int controller, uint32_t count, const qvMarketplaceItem* items);
  void (*inventoryOnItemRecordsPush)(int controller, uint32_t count, const qvCurrencyBalance* balances);
  void (*storeOnInventoryEventPush)(uint64_t playerId, uint32_t value, uint32_t count, const qvMarketplaceItem* items);
  void (*supplyDropOnActionPush)(int controller, const char* text, const qvCommerceJsonAction& document);
  void (*publisherFilesOnFileChanged)(const char* fileName, uint16_t high, uint16_t low);
};
void zqLobbyEvent_SetHooks(const zqLobbyEventHooks& hooks);

// The static handler of instance 0 to 7, else null.
qvLobbyEventHandler* zqLobbyEventHandler_Get(int instance);
// A text beginning "SOEC:" refreshes the controller's clan, "SOUG:" its user groups.
void Live_OnServiceNotice(int controller, const char* text);
// A notice body of the lobby (not 0-terminated) through Live_OnServiceNotice.
void Online_OnTextNotification(int controller, const uint8_t* body, uint32_t length);
void zqLobbyEvent_RegisterSettings();
