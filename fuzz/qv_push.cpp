// A lobby push of any bytes through the lobby service's dispatch to a handler that overrides
// nothing and to the game's handler of controller 0, whose hooks read every item they are
// handed: every read stays inside the push and every handler argument held by value is let go.
// The first two bytes choose the push type (every type with a reader, and some without).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_event_handler.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_lobby_event_handler.h"
#include "online/services/qv_lobby_service.h"

namespace {

const uint32_t kTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22,
                           29, 31, 32, 34, 35, 36, 37, 38, 39, 40, 42, 43, 45, 46, 47, 48, 49, 50, 51, 52, 53,
                           54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 1001, 1002, 1003, 1004,
                           1005, 1006, 1007};

qvLobbyService* s_service;
qvLobbyEventHandler* s_handler;
qvLobbyService* s_gameService;

// What the hooks were handed, touched whole so that a short array shows.
volatile uint64_t s_sum;
void Touch(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) s_sum = s_sum + bytes[i];
}
void Refresh(int controller) { s_sum = s_sum + static_cast<uint64_t>(controller); }
void Granted(uint64_t, uint32_t, uint32_t count, const uint32_t* ids) { Touch(ids, count * sizeof(*ids)); }
void ItemList(int, uint32_t count, const qvMarketplaceItem* items) { Touch(items, count * sizeof(*items)); }
void Records(int, uint32_t count, const qvCurrencyBalance* balances) { Touch(balances, count * sizeof(*balances)); }
void Event(uint64_t, uint32_t, uint32_t count, const qvMarketplaceItem* items) { Touch(items, count * sizeof(*items)); }
void Action(int, const char* text, const qvCommerceJsonAction& document) {
  Touch(text, strlen(text));
  Touch(document.text, strlen(document.text));
}
void FileChanged(const char* name, uint16_t, uint16_t) { Touch(name, strlen(name)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  s_service = new qvLobbyService();
  s_handler = new qvLobbyEventHandler();
  s_service->setEventHandler(s_handler);
  // The pushes of account 77 are the local player's.
  Live_SetUserForTest(0, "fuzz", 77);
  zqLobbyEvent_SetHooks({Refresh, Refresh, Granted, ItemList, Records, Event, Action, FileChanged});
  s_gameService = new qvLobbyService();
  s_gameService->setEventHandler(zqLobbyEventHandler_Get(0));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const uint32_t type = kTypes[(data[0] | data[1] << 8) % (sizeof(kTypes) / sizeof(kTypes[0]))];
  qvReference<qvByteBuffer> push(new qvByteBuffer(size + 3, true));
  push->writeUInt32(type);
  push->writeRaw(data + 2, static_cast<uint32_t>(size - 2));
  qvReference<qvByteBuffer> received(new qvByteBuffer(push->getData(), push->getDataSize(), true));
  s_service->dispatchPush(received);
  qvReference<qvByteBuffer> again(new qvByteBuffer(push->getData(), push->getDataSize(), true));
  s_gameService->dispatchPush(again);
  return 0;
}
