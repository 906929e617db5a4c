#pragma once
// The session keys and key ids of secured peer traffic. A key or id never set holds only 0x01
// bytes.

#include <cstdint>

constexpr int QV_SESSION_KEY_SIZE = 16;
constexpr int QV_SESSION_KEY_ID_SIZE = 8;
constexpr uint8_t QV_SESSION_KEY_UNSET_BYTE = 0x01;
// Two hex digits a byte and a space before bytes 4, 8 and 12.
constexpr int QV_SESSION_KEY_HEX_LENGTH = 35;
constexpr int QV_SESSION_KEY_ID_HEX_LENGTH = 17;

class qvSessionKey {
 public:
  qvSessionKey();
  // The characters written (35), terminated; 0 when the destination holds fewer than 36.
  int toHex(char* destination, uint32_t size) const;

  uint8_t bytes[QV_SESSION_KEY_SIZE];
};

class qvSessionKeyId {
 public:
  qvSessionKeyId();
  // Compared as one 64-bit word.
  bool operator==(const qvSessionKeyId& other) const;
  bool operator!=(const qvSessionKeyId& other) const { return !(*this == other); }
  // The characters written (17), terminated; 0 when the destination holds fewer than 18.
  int toHex(char* destination, uint32_t size) const;

  uint8_t bytes[QV_SESSION_KEY_ID_SIZE];
};
