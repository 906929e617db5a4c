// A marketing message as the service delivers it, read and turned into the menus' JSON object.
#include <cstddef>
#include <cstdint>

#include "online/community/marketing.h"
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
