// Frames from the lobby fed to a secured link with fixed keys. Each record of the input is a
// mode byte and a u16 size: mode 0 hands its bytes over as a whole frame as received; mode 1
// takes them as the plaintext of an encrypted frame that this harness seals with the server's
// keys and the next counter, so that what lies behind the MAC is reached too.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_lobby_connection.h"

namespace {

const uint8_t kClientMac[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const uint8_t kServerMac[20] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
const uint8_t kClientAes[16] = {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56};
const uint8_t kServerAes[16] = {57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72};

void* Allocate(size_t size) { return malloc(size ? size : 1); }
void* Reallocate(void* p, size_t size) { return realloc(p, size ? size : 1); }

std::vector<uint8_t> Seal(const uint8_t* plain, size_t size, uint32_t counter) {
  const uint32_t padded = static_cast<uint32_t>((size + 15) & ~size_t{15});
  std::vector<uint8_t> frame(26 + padded + 8, 0);
  const uint32_t length = padded + 30;
  memcpy(frame.data(), &length, 4);
  frame[4] = 0xAB;
  frame[5] = 133;
  memcpy(frame.data() + 6, &counter, 4);
  memcpy(frame.data() + 26, plain, size);
  if (padded == 0) return frame;
  qvAESCipher aes;
  aes.init(kServerAes, 16);
  aes.encrypt(frame.data() + 10, frame.data() + 26, frame.data() + 26, padded);
  uint8_t mac[20];
  qvCrypto::hmacSHA1(kServerMac, frame.data(), 26 + padded, mac);
  memcpy(frame.data() + 26 + padded, mac, 8);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvMemory::setAllocateHook(Allocate);
  qvMemory::setDeallocateHook(free);
  qvMemory::setReallocateHook(Reallocate);
  qvReference<qvLobbyConnection> link =
      new qvLobbyConnection(qvSocketAddress("127.0.0.1:1"), nullptr, true, QV_LOBBY_MAX_FRAME, QV_LOBBY_MAX_FRAME);
  link->secureForTest(kClientMac, kServerMac, kClientAes, kServerAes);
  uint32_t counter = 1;
  size_t at = 0;
  while (at + 3 <= size && link->getLinkState() != 4) {
    const uint8_t mode = data[at];
    const size_t count = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    const uint8_t* bytes = data + at + 3;
    at += 3 + count;
    uint8_t type = 0;
    qvReference<qvByteBuffer> message;
    if (mode & 1) {
      const std::vector<uint8_t> frame = Seal(bytes, count, counter++);
      link->feedFrameForTest(frame.data(), static_cast<uint32_t>(frame.size()), type, message);
    } else {
      link->feedFrameForTest(bytes, static_cast<uint32_t>(count), type, message);
    }
    if (message) {
      // Read the payload to its end as a receiver would.
      uint8_t byte;
      while (message->readRawAt(&byte, 1)) {
      }
    }
  }
  return 0;
}
