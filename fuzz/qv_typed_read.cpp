// Service answers through the middleware's typed readers: the input's first bytes choose a
// script of reads, the rest is the answer they read. Every read must stay inside the bytes
// given, and a blob's length never allocates more than the answer holds. DER and peer ECC
// keys of any length and content must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_bit_buffer.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_ecc.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/foundation/qv_rsa.h"

namespace {

// Made once at start-up and shared by all inputs, so no input pays for key generation.
qvECCKey* s_fuzzEccKey;

// One byte gives both the operation, op % 20, and its arguments, taken from the higher bits.
// Results are ignored, so a failed read does not end the script and the next one meets the buffer
// as it was left.
void Fuzz_Read(qvByteBuffer& buffer, uint8_t op) {
  union {
    bool b;
    int8_t c;
    uint8_t uc;
    int16_t s;
    uint16_t us;
    int32_t i;
    uint32_t u;
    int64_t l;
    uint64_t ul;
    float f;
  } v;
  char text[24];
  uint8_t blob[16];
  uint32_t size = 0;
  switch (op % 20) {
    case 0: buffer.readBool(v.b); break;
    case 1: buffer.readChar8(v.c); break;
    case 2: buffer.readUChar8(v.uc); break;
    case 3: buffer.readInt16(v.s); break;
    case 4: buffer.readUInt16(v.us); break;
    case 5: buffer.readInt32(v.i); break;
    case 6: buffer.readUInt32(v.u); break;
    case 7: buffer.readInt64(v.l); break;
    case 8: buffer.readUInt64(v.ul); break;
    case 9: buffer.readFloat32(v.f); break;
    // Bit 5 offers the whole array, otherwise the capacity is 0 to 3, too small for most texts.
    // For op 90, 90 % 20 is 10, bit 5 is clear and 90 >> 6 gives a capacity of 1.
    case 10: buffer.readString(text, op & 0x20 ? sizeof(text) : (op >> 6)); break;
    case 11: buffer.readString(nullptr, sizeof(text)); break;
    case 12:
      size = op & 0x20 ? sizeof(blob) : (op >> 6);
      buffer.readBlob(blob, size);
      break;
    case 13: {
      void* block = nullptr;
      // The block belongs to the caller only when the call succeeds.
      if (buffer.readBlobAlloc(block, size)) qvMemory::deallocate(block);
      break;
    }
    case 14:
      if (buffer.readArrayStart(static_cast<uint8_t>(QV_TYPE_BOOL + (op >> 5)), size)) {
        // The count comes from the answer, so the loop stops at 8. Elements are read as uint32
        // whatever type was asked for, and the array is ended even when some remain unread.
        for (uint32_t k = 0; k < size && k < 8; k++) buffer.readUInt32(v.u);
        buffer.readArrayEnd();
      }
      break;
    case 15: buffer.readDataType(static_cast<uint8_t>(op >> 3)); break;
    // The length is 1 to 8, which fits the 16 bytes of blob.
    case 16: buffer.readRawAt(blob, (op >> 5) + 1); break;
    case 17: buffer.readRawAt(nullptr, op >> 5); break;
    case 18: {
      qvAccountId id;
      id.deserialize(buffer);
      break;
    }
    default: {
      uint16_t value = 0;
      uint32_t next = 0;
      // The static reader gets a bare pointer, so the bytes left must be worked out here. The read
      // pointer must not pass the capacity, or the subtraction would wrap.
      const uint32_t left = buffer.getCapacity() - static_cast<uint32_t>(buffer.getReadPointer() - buffer.getData());
      qvBufferCursor::readCompactUInt16(buffer.getReadPointer(), left, 0, next, value);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory must be ready before the key is allocated.
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  s_fuzzEccKey = new qvECCKey();
  s_fuzzEccKey->makeKey();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: the script's length and mode; then the script, then the answer.
  const size_t scriptLength = (data[0] & 0x1F) < size - 1 ? (data[0] & 0x1F) : size - 1;
  const uint8_t* script = data + 1;
  const uint8_t* answer = script + scriptLength;
  // May be 0. With 10 bytes and a first byte of 0x23, the script takes 3 and the answer 6.
  const uint32_t answerSize = static_cast<uint32_t>(size - 1 - scriptLength);

  // The top two bits choose the mode, and two of the four values go to the typed readers.
  switch (data[0] >> 6) {
    case 0:
    case 1: {
      qvByteBuffer buffer(answer, answerSize, (data[0] & 0x20) != 0);
      for (size_t k = 0; k < scriptLength; k++) Fuzz_Read(buffer, script[k]);
      break;
    }
    case 2: {
      qvRSAPublicKey key;
      if (key.import(answer, answerSize)) {
        uint8_t signature[512] = {};
        // The zeroed signature is passed at the key's own modulus size, which must not exceed 512.
        // The outcome is not checked.
        key.verify(signature, key.getModulusSize(), script, static_cast<uint32_t>(scriptLength), QV_RSA_PADDING_PSS);
      }
      break;
    }
    default: {
      uint8_t secret[QV_ECC_KEY_SIZE];
      s_fuzzEccKey->computeSharedSecret(answer, answerSize, secret, sizeof(secret));
      qvBitBuffer bits(answer, answerSize * 8, true);
      uint8_t out[8];
      // The width is 0 to 64 bits, so the 8 bytes of out hold the widest read.
      for (size_t k = 0; k < scriptLength; k++) bits.readBits(out, script[k] % 65);
      break;
    }
  }
  return 0;
}
