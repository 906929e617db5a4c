// Reads every kind of message primitive, in an order chosen by the input, from the rest of
// the input split at a chosen point into a main and a continuation buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t opCount = data[0] % 64;
  if (size < 2 + opCount) return 0;
  const uint8_t* ops = data + 2;
  const uint8_t* payload = ops + opCount;
  size_t payloadSize = size - 2 - opCount;
  size_t split = payloadSize ? data[1] % (payloadSize + 1) : 0;

  // Exact-size copies so that the sanitizer sees any read past either part.
  std::vector<uint8_t> main(payload, payload + split);
  std::vector<uint8_t> rest(payload + split, payload + payloadSize);
  NetMsg msg;
  std::memset(&msg, 0, sizeof(msg));
  MSG_InitReadOnlySplit(&msg, main.data(), static_cast<int>(main.size()), rest.data(), static_cast<int>(rest.size()));
  MSG_BeginReading(&msg);

  char small[7];
  char line[64];
  uint8_t block[40];
  for (size_t i = 0; i < opCount; i++) {
    uint8_t op = ops[i];
    switch (op % 16) {
      case 0: MSG_ReadBit(&msg); break;
      case 1: MSG_ReadBits(&msg, op >> 3); break;
      case 2: MSG_ReadByte(&msg); break;
      case 3: MSG_ReadShort(&msg); break;
      case 4: MSG_ReadLong(&msg); break;
      case 5: MSG_ReadInt64(&msg); break;
      case 6: MSG_ReadData(&msg, block, (op >> 4) * 2); break;
      case 7: MSG_ReadString(&msg); break;
      case 8: MSG_ReadStringToBuffer(&msg, small, sizeof(small)); break;
      case 9: MSG_ReadStringLine(&msg, line, sizeof(line)); break;
      case 10: MSG_ReadAngle16(&msg); break;
      case 11: MSG_RewindBytes(&msg, op >> 4); break;
      case 12: MSG_DiscardRemaining(&msg); break;
      case 13: MSG_GetUsedBitCount(&msg); break;
      default: MSG_ReadBits(&msg, 32); break;
    }
  }
  return 0;
}
