// A lobby push of any bytes through the lobby service's dispatch to a handler that overrides
// nothing: every read stays inside the push and every handler argument held by value is let go.
// The first two bytes choose the push type (every type with a reader, and some without).
#include <cstddef>
#include <cstdint>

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  s_service = new qvLobbyService();
  s_handler = new qvLobbyEventHandler();
  s_service->setEventHandler(s_handler);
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
  return 0;
}
