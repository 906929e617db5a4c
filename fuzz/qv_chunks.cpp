// Received association chunks: the first byte picks a chunk reader, the DATA decoder with
// fixed keys, or an association's receive (one established over loopback at start-up, or a
// fresh responder), the rest is the datagram. Reads stay inside the bytes given, a refused read
// leaves its offset, and a decoded DATA payload fits the buffer it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_chunks.h"
#include "support/qv_assoc_stack.h"
#include "online/platform/zq_memory.h"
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

// Two stacks on loopback sharing one session key; b answers a's handshake.
QvAssocStack* s_a = nullptr;
QvAssocStack* s_b = nullptr;

qvSessionKeyId Fuzz_KeyId() {
  qvSessionKeyId id;
  std::memset(id.bytes, 0x42, sizeof(id.bytes));
  return id;
}

QvAssocStack* Fuzz_OpenStack() {
  QvAssocStack* s = new QvAssocStack();
  const qvSessionKeyId id = Fuzz_KeyId();
  qvSessionKey key;
  std::memset(key.bytes, 0x17, sizeof(key.bytes));
  if (!s->open(&id, key)) std::abort();
  return s;
}

int32_t Fuzz_Receive(qvDatagramAssociation* assoc, qvSocketAddress from, const uint8_t* data, uint32_t size) {
  uint8_t out[QV_CHUNK_BUFFER_SIZE + QV_MAX_CIPHER_BLOCK];
  qvAddrHandleRef handle;
  const int32_t n = assoc->receive(from, data, size, handle, out, sizeof(out));
  if (n != QV_ASSOC_NO_DATA && (n <= 0 || static_cast<uint32_t>(n) > sizeof(out) || handle.isNull())) std::abort();
  return n;
}

void Fuzz_Pump(QvAssocStack* s) {
  uint8_t buffer[QV_CHUNK_BUFFER_SIZE];
  qvSocketAddress from;
  for (int n; (n = s->socket.receiveFrom(from, buffer, sizeof(buffer))) > 0;) {
    Fuzz_Receive(s->assoc.get(), from, buffer, static_cast<uint32_t>(n));
  }
}

void Fuzz_Establish() {
  s_a = Fuzz_OpenStack();
  s_b = Fuzz_OpenStack();
  s_a->makeAssociation(*s_b, true, Fuzz_KeyId());
  s_b->makeAssociation(*s_a, false, Fuzz_KeyId());
  s_a->assoc->connect();
  for (int round = 0; round < 8; round++) {
    Fuzz_Pump(s_b);
    Fuzz_Pump(s_a);
  }
  if (s_a->assoc->getState() != QV_ASSOC_ESTABLISHED || s_b->assoc->getState() != QV_ASSOC_ESTABLISHED) std::abort();
}

// A datagram from a's address into b's established association, and into a fresh responder.
void Fuzz_AssociationReceive(const uint8_t* data, uint32_t size) {
  const uint32_t window = s_b->assoc->getNextSendSequence();
  Fuzz_Receive(s_b->assoc.get(), s_a->address, data, size);
  if (s_b->assoc->getNextSendSequence() != window) std::abort();
  qvDatagramAssociation fresh(&s_b->socket, &s_b->store, &s_b->ecc, s_a->address, qvAddrHandleRef(), s_b->own,
                              &s_b->table, QV_ASSOC_DEFAULT_TIMEOUT_SECONDS, QV_ASSOC_DEFAULT_KEEP_ALIVE_SECONDS, 0, 0,
                              0);
  if (Fuzz_Receive(&fresh, s_a->address, data, size) != QV_ASSOC_NO_DATA) std::abort();
  // What b sent in answer is not read back.
  uint8_t drain[QV_CHUNK_BUFFER_SIZE];
  qvSocketAddress from;
  while (s_a->socket.receiveFrom(from, drain, sizeof(drain)) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  Fuzz_Establish();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 4096) return 0;
  const uint8_t op = data[0];
  uint32_t reference;
  std::memcpy(&reference, data + 1, 4);
  const uint8_t* rest = data + 5;
  const uint32_t restSize = static_cast<uint32_t>(size - 5);
  switch (op % 8) {
    case 0: Fuzz_ReadChunk<qvChunk>(rest, restSize); break;
    case 1: Fuzz_ReadChunk<qvInitChunk>(rest, restSize); break;
    case 2: Fuzz_ReadChunk<qvInitAckChunk>(rest, restSize); break;
    case 3: Fuzz_ReadChunk<qvCookieEchoChunk>(rest, restSize); break;
    case 4: Fuzz_ReadChunk<qvCookieAckChunk>(rest, restSize); break;
    case 5: Fuzz_ReadChunk<qvAbortChunk>(rest, restSize); break;
    case 6: Fuzz_DecodeData(rest, restSize, reference); break;
    default: Fuzz_AssociationReceive(rest, restSize); break;
  }
  return 0;
}
