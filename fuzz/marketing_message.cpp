// A marketing message as the service delivers it, read and turned into the menus' JSON object.
#include <cstddef>
#include <cstdint>

#include "online/community/marketing.h"
#include "online/services/foundation/qv_byte_buffer.h"

namespace {

void* FuzzAllocate(size_t size) { return ::operator new(size); }
void FuzzFree(void* p) { ::operator delete(p); }
void* FuzzReallocate(void*, size_t) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qvMemory::getAllocateHook()) {
    qvMemory::setAllocateHook(FuzzAllocate);
    qvMemory::setDeallocateHook(FuzzFree);
    qvMemory::setReallocateHook(FuzzReallocate);
  }
  static qvMarketingMessage message;
  static char output[MARKETING_OUTPUT_SIZE];
  if (!message.deserialize(qvReference<qvByteBuffer>(new qvByteBuffer(data, static_cast<uint32_t>(size), true)))) {
    return 0;
  }
  (void)Marketing_WriteMessageJson(message, size & 1, output, sizeof(output));
  // A small output must fail cleanly, never write past its end.
  char small[32];
  (void)Marketing_WriteMessageJson(message, false, small, sizeof(small));
  return 0;
}
