// The scriptable side block of a snapshot over arbitrary messages: whatever the bytes, the
// reader writes only its 250-word target, never past the word count, and ends. The first byte
// picks whether a base block exists and seeds it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cgame/cg_snapshot_blocks.h"
#include "net/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint16_t from[250];
  uint16_t to[250];
  for (int i = 0; i < 250; i++) from[i] = static_cast<uint16_t>(data[0] * 257u + i);
  const uint32_t count = data[0] % 8 == 0 ? 992u : data[0] * 4u;
  std::memcpy(from, &count, 4);
  NetMsg msg;
  MSG_InitReadOnly(&msg, data + 1, static_cast<int>(size - 1));
  MSG_BeginReading(&msg);
  CG_ReadSnapshotSideBlock(0, &msg, (data[0] & 1) ? from : nullptr, to, 250);
  return 0;
}
