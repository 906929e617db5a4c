// A status-service answer read as a friend's presence: the typed status record, then the
// 20-byte presence record inside it, then its text.
#include <cstddef>
#include <cstdint>

#include "online/community/presence.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_account_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresenceState direct;
  if (Presence_ReadRecord(data, size, &direct)) {
    char text[PRESENCE_FRIEND_TEXT_SIZE];
    Presence_BuildText(direct.activity, direct.map, direct.gameType, text, sizeof(text), (direct.flags & 1) != 0);
  }
  qvReference<qvByteBuffer> buffer(new qvByteBuffer(data, static_cast<uint32_t>(size), true));
  qvStatusBlob blob;
  PresenceState state;
  if (blob.deserialize(buffer) && Presence_ReadRecord(blob.bytes, blob.length, &state)) {
    char text[PRESENCE_TEXT_SIZE];
    Presence_BuildText(state.activity, state.map, state.gameType, text, sizeof(text), false);
  }
  return 0;
}
