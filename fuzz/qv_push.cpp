// A lobby push of any bytes through the decoder to the game's handler: every argument read
// stays inside the push, and the handler gets only arguments that read whole. The first byte
// chooses the push type among those decoded (and one that is not); the rest is the typed body.
#include <cstddef>
#include <cstdint>

#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_event_handler.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_lobby_event_handler.h"

namespace {

const uint32_t kTypes[] = {QV_PUSH_CLAN_CHANGED, QV_PUSH_CLAN_LEFT, QV_PUSH_TEXT_NOTIFICATION,
                           QV_PUSH_SERVER_NOTICE, QV_PUSH_LOGIN_ELSEWHERE, 20, 48};

int s_refreshes;
void Refresh(int) { s_refreshes++; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  zqLobbyEvent_SetHooks({Refresh, Refresh});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint32_t type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  qvByteBuffer buffer(data + 1, static_cast<uint32_t>(size - 1), true);
  qvLobbyEventHandler_Dispatch(zqLobbyEventHandler_Get(data[0] % ZQ_LOBBY_EVENT_HANDLERS), type, buffer);
  zqLobbyConnection_ResetForTest();
  return 0;
}
