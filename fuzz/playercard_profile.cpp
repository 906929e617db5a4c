// A downloaded public profile: the profile reader, then the card stored and shown from it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/community/playercard.h"
#include "online/community/playercard_profile.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  static PublicProfileInfo info;
  if (info.deserialize(qvReference<qvByteBuffer>(new qvByteBuffer(data, static_cast<uint32_t>(size), true)))) {
    PlayerCard_Store(0, info.userId, &info.blob);
    (void)PlayerCard_Get(0, info.userId, "fuzz");
  }
  // The raw blob as the cache holds it.
  PlayerCardBlob blob = {};
  std::memcpy(blob.bytes, data, size < sizeof(blob.bytes) ? size : sizeof(blob.bytes));
  PlayerCard card;
  (void)PlayerCard_Decode(blob, &card);
  return 0;
}
