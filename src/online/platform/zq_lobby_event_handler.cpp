/*
 * Routes the lobby's pushes into the game through eight static handlers, one of which a lobby
 * service is given. An override either ends the connection through Live_OnLobbyConnectionLost or
 * passes the push to an entry of s_hooks, if that entry is set. Some pushes act on the handler's
 * own template number N, others on the account they carry. Text notices pass through
 * Online_OnTextNotification to Live_OnServiceNotice, which picks a refresh by prefix.
 */
#include "online/platform/zq_lobby_event_handler.h"

#include <cstring>

#include "core/config/dvar.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"

namespace {

zqLobbyEventHooks s_hooks;
Dvar* s_loginElsewhere;

template <int N>
class zqLobbyEventHandler : public qvLobbyEventHandler {
 public:
  void onEvent02(uint64_t, const char*, uint64_t, const char*, bool) override {
    if (s_hooks.clanRequestRefresh) s_hooks.clanRequestRefresh(N);
  }
  void onEvent25(uint64_t, const char*, const uint8_t* body, uint32_t length) override {
    Online_OnTextNotification(N, body, length);
  }
  void onEvent16(uint64_t) override { Live_OnLobbyConnectionLost(ZQ_LOBBY_LOST_SERVER_NOTICE); }
  void onEvent23(qvAccountId) override {
    // Before zqLobbyEvent_RegisterSettings has run there is no variable, and that counts as on.
    if (!s_loginElsewhere || Dvar_GetBoolByHash(s_loginElsewhere->hash))
      Live_OnLobbyConnectionLost(ZQ_LOBBY_LOST_LOGIN_ELSEWHERE);
  }
  void onEvent42(qvAccountId account, const char*, uint32_t value, uint32_t count, const uint32_t* itemIds) override {
    if (s_hooks.storeOnItemsGranted) s_hooks.storeOnItemsGranted(account.id, value, count, itemIds);
  }
  void onEvent43(qvAccountId account, const char*, uint32_t count, const qvMarketplaceItem* items) override {
    // The controller comes from the push's account, not from N; a negative answer drops the push.
    const int controller = Live_GetControllerForXuid(account.id);
    if (controller >= 0 && s_hooks.inventoryOnItemListPush) s_hooks.inventoryOnItemListPush(controller, count, items);
  }
  void onEvent47(qvAccountId account, uint32_t count, const qvCurrencyBalance* balances) override {
    const int controller = Live_GetControllerForXuid(account.id);
    if (controller >= 0 && s_hooks.inventoryOnItemRecordsPush)
      s_hooks.inventoryOnItemRecordsPush(controller, count, balances);
  }
  void onEvent48(qvAccountId account, const char*, uint32_t value, uint32_t count,
                 const qvMarketplaceItem* items) override {
    if (s_hooks.storeOnInventoryEventPush) s_hooks.storeOnInventoryEventPush(account.id, value, count, items);
  }
  void onEvent54(qvAccountId account, const char* text, const qvCommerceJsonAction& document) override {
    const int controller = Live_GetControllerForXuid(account.id);
    if (controller >= 0 && s_hooks.supplyDropOnActionPush) s_hooks.supplyDropOnActionPush(controller, text, document);
  }
  void onEvent57(const char*, const char* fileName, uint16_t high, uint16_t low, bool) override {
    if (s_hooks.publisherFilesOnFileChanged) s_hooks.publisherFilesOnFileChanged(fileName, high, low);
  }
};

zqLobbyEventHandler<0> s_handler0;
zqLobbyEventHandler<1> s_handler1;
zqLobbyEventHandler<2> s_handler2;
zqLobbyEventHandler<3> s_handler3;
zqLobbyEventHandler<4> s_handler4;
zqLobbyEventHandler<5> s_handler5;
zqLobbyEventHandler<6> s_handler6;
zqLobbyEventHandler<7> s_handler7;
// Indexed by instance: entry i must hold the handler whose N is i, or its pushes would act on
// another controller.
qvLobbyEventHandler* const s_handlers[ZQ_LOBBY_EVENT_HANDLERS] = {&s_handler0, &s_handler1, &s_handler2, &s_handler3,
                                                                  &s_handler4, &s_handler5, &s_handler6, &s_handler7};

}  // namespace

// Replaces the whole set, so an entry left null in a later call switches off a hook set before.
void zqLobbyEvent_SetHooks(const zqLobbyEventHooks& hooks) { s_hooks = hooks; }

qvLobbyEventHandler* zqLobbyEventHandler_Get(int instance) {
  return instance >= 0 && instance < ZQ_LOBBY_EVENT_HANDLERS ? s_handlers[instance] : nullptr;
}

void Live_OnServiceNotice(int controller, const char* text) {
  if (!text) return;
  // Case counts and the colon belongs to the prefix: "SOEC:1" refreshes the clan, while "SOEC"
  // alone matches nothing.
  if (strncmp(text, "SOEC:", 5) == 0) {
    if (s_hooks.clanRequestRefresh) s_hooks.clanRequestRefresh(controller);
  } else if (strncmp(text, "SOUG:", 5) == 0) {
    if (s_hooks.userGroupsRequestRefresh) s_hooks.userGroupsRequestRefresh(controller);
  }
}

void Online_OnTextNotification(int controller, const uint8_t* body, uint32_t length) {
  if (!body) return;
  // The body need not end in a 0 byte: only its first five bytes are compared.
  char prefix[6] = {};
  // The sixth byte stays 0 and ends the text. A 3-byte body "SOE" gives "SOE", which matches
  // neither prefix, and a length of 0 gives an empty text.
  memcpy(prefix, body, length < 5 ? length : 5);
  Live_OnServiceNotice(controller, prefix);
}

void zqLobbyEvent_RegisterSettings() {
  const uint32_t hash = Dvar_HashName(ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING);
  s_loginElsewhere = Dvar_FindByHash(hash);
  if (!s_loginElsewhere) s_loginElsewhere = Dvar_RegisterBool(hash, ZQ_LOBBY_LOGIN_ELSEWHERE_SETTING, true, 0);
}
