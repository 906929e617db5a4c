// Received association chunks: the first byte picks a chunk reader (or the DATA decoder with
// fixed keys), the rest is the datagram. Reads stay inside the bytes given, a refused read
// leaves its offset, and a decoded DATA payload fits the buffer it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_chunks.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hash.h"

namespace {

template <class T>
void Fuzz_ReadChunk(const uint8_t* data, uint32_t size) {
  T chunk;
  uint32_t offset = 0;
  if (!chunk.deserialize(data, size, offset)) {
    if (offset != 0) std::abort();
    return;
  }
  if (offset > size) std::abort();
  // What was read writes back to the same bytes, the version included.
  uint8_t again[QV_CHUNK_BUFFER_SIZE];
  uint32_t written = 0;
  if (!chunk.serialize(again, sizeof(again), written) || written != offset) std::abort();
  if (std::memcmp(again, data, offset) != 0) std::abort();
}

void Fuzz_DecodeData(const uint8_t* data, uint32_t size, uint32_t reference) {
  static const uint8_t keyMaterial[QV_KEY_MATERIAL_SIZE] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                                             7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  static qvCipherFactory cipher(QV_CIPHER_KIND_AES128);
  static qvHashFactory hash(QV_HASH_KIND_SHA256);
  static const bool keyed = cipher.get()->init(keyMaterial, 16);
  if (!keyed) std::abort();
  uint8_t out[QV_CHUNK_BUFFER_SIZE + QV_MAX_CIPHER_BLOCK];
  qvDataChunk chunk;
  const uint32_t capacity = reference & 0x80000000u ? reference % (sizeof(out) + 1) : sizeof(out);
  const uint32_t n = chunk.decode(data, size, qvSequenceNumber(reference), keyMaterial, cipher.get(), hash.get(),
                                  out, capacity);
  if (n > capacity) std::abort();
  // A forged datagram rarely passes the MAC; one made by encode must, so encode what came in.
  if (size >= 2 && size <= QV_CHUNK_BUFFER_SIZE - QV_DATA_CHUNK_FIXED_SIZE - QV_MAX_CIPHER_BLOCK) {
    uint8_t payload[QV_CHUNK_BUFFER_SIZE];
    std::memcpy(payload, data, size);
    const uint32_t plain = static_cast<uint32_t>(payload[0] | payload[1] << 8) % (size - 1);
    payload[0] = static_cast<uint8_t>(plain);
    payload[1] = static_cast<uint8_t>(plain >> 8);
    uint8_t wire[QV_CHUNK_BUFFER_SIZE];
    qvDataChunk sender;
    sender.tag = static_cast<uint16_t>(reference);
    // Numbers from 2^31 up do not extend back to themselves; an association never sends them.
    const qvSequenceNumber n(reference & 0x7FFFFFFFu);
    const uint32_t length = sender.encode(n, keyMaterial, cipher.get(), hash.get(), payload, size, wire, sizeof(wire));
    if (length == 0) std::abort();
    qvDataChunk receiver;
    if (receiver.decode(wire, length, n, keyMaterial, cipher.get(), hash.get(), out, sizeof(out)) != size ||
        std::memcmp(out, payload, size) != 0)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 4096) return 0;
  const uint8_t op = data[0];
  uint32_t reference;
  std::memcpy(&reference, data + 1, 4);
  const uint8_t* rest = data + 5;
  const uint32_t restSize = static_cast<uint32_t>(size - 5);
  switch (op % 7) {
    case 0: Fuzz_ReadChunk<qvChunk>(rest, restSize); break;
    case 1: Fuzz_ReadChunk<qvInitChunk>(rest, restSize); break;
    case 2: Fuzz_ReadChunk<qvInitAckChunk>(rest, restSize); break;
    case 3: Fuzz_ReadChunk<qvCookieEchoChunk>(rest, restSize); break;
    case 4: Fuzz_ReadChunk<qvCookieAckChunk>(rest, restSize); break;
    case 5: Fuzz_ReadChunk<qvAbortChunk>(rest, restSize); break;
    default: Fuzz_DecodeData(rest, restSize, reference); break;
  }
  return 0;
}
