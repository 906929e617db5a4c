/*
 * Fills new keys and ids with the unset byte, compares ids, and prints both through one hex
 * routine that groups the digits by four bytes.
 */
#include "online/services/foundation/qv_session_key.h"

#include <cstring>

static int qvSessionKey_ToHex(const uint8_t* bytes, int count, char* destination, uint32_t size) {
  const int length = count * 2 + (count - 1) / 4;
  // Tested before anything is written, so a destination that is too small stays untouched. 16
  // bytes need 32 digits, 3 spaces and the terminator: 36.
  if (!destination || size < static_cast<uint32_t>(length) + 1) return 0;
  static const char digits[] = "0123456789abcdef";
  char* out = destination;
  for (int i = 0; i < count; i++) {
    if (i > 0 && i % 4 == 0) *out++ = ' ';
    *out++ = digits[bytes[i] >> 4];
    *out++ = digits[bytes[i] & 15];
  }
  *out = 0;
  return length;
}

qvSessionKey::qvSessionKey() { memset(bytes, QV_SESSION_KEY_UNSET_BYTE, sizeof(bytes)); }

int qvSessionKey::toHex(char* destination, uint32_t size) const {
  return qvSessionKey_ToHex(bytes, QV_SESSION_KEY_SIZE, destination, size);
}

qvSessionKeyId::qvSessionKeyId() { memset(bytes, QV_SESSION_KEY_UNSET_BYTE, sizeof(bytes)); }

bool qvSessionKeyId::operator==(const qvSessionKeyId& other) const {
  uint64_t a;
  uint64_t b;
  // Copied into words because the byte array need not be aligned for a 64-bit read.
  memcpy(&a, bytes, sizeof(a));
  memcpy(&b, other.bytes, sizeof(b));
  return a == b;
}

int qvSessionKeyId::toHex(char* destination, uint32_t size) const {
  return qvSessionKey_ToHex(bytes, QV_SESSION_KEY_ID_SIZE, destination, size);
}
