// Content-streaming answers: a stored file's description and the small results read from any
// bytes. A read stays inside the answer, keeps its tags within their room and leaves every text
// terminated, whether it succeeds or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_content_results.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qvReference<qvByteBuffer> answer = new qvByteBuffer(data + 1, static_cast<uint32_t>(size - 1), (data[0] & 1) != 0);
  if (data[0] & 2) {
    qvContentFileInfo info;
    info.deserialize(answer);
    if (info.tagCount > QV_CONTENT_MAX_TAGS) abort();
    if (!memchr(info.ownerName, 0, sizeof(info.ownerName)) || !memchr(info.fileName, 0, sizeof(info.fileName)) ||
        !memchr(info.url, 0, sizeof(info.url)))
      abort();
  } else {
    qvLiveGroupCount count;
    qvCheckedUInt32 checked;
    qvUInt64Result big;
    qvKeyValuePair pair;
    count.deserialize(answer);
    if (!checked.deserialize(answer) && checked.getValue() != 2) abort();
    big.deserialize(answer);
    pair.deserialize(answer);
  }
  return 0;
}
