#pragma once
// The server's side of secured lobby frames for the link's tests: encrypted frames built with
// the keys the client receives with, and the plaintext of frames the client sent.

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_random.h"

namespace q7test {

struct QvLobbyKeys {
  uint8_t clientMac[20], serverMac[20], clientAes[16], serverAes[16];
  QvLobbyKeys() {
    for (int i = 0; i < 20; i++) clientMac[i] = static_cast<uint8_t>(1 + i), serverMac[i] = static_cast<uint8_t>(41 + i);
    for (int i = 0; i < 16; i++) clientAes[i] = static_cast<uint8_t>(81 + i), serverAes[i] = static_cast<uint8_t>(121 + i);
  }
};

inline void QvPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An encrypted frame from the server: counter, payload length S (as claimed), message type,
// payload, padded to P; the MAC right unless told otherwise.
inline std::vector<uint8_t> QvServerFrame(const QvLobbyKeys& keys, uint32_t counter, uint8_t messageType,
                                          const std::vector<uint8_t>& payload, uint32_t claimedSize = 0xFFFFFFFFu,
                                          bool badMac = false) {
  const uint32_t s = static_cast<uint32_t>(payload.size());
  const uint32_t p = (s + 20) & ~15u;
  std::vector<uint8_t> plain;
  QvPut32(plain, claimedSize == 0xFFFFFFFFu ? s : claimedSize);
  plain.push_back(messageType);
  plain.insert(plain.end(), payload.begin(), payload.end());
  plain.resize(p, 0);
  std::vector<uint8_t> frame;
  QvPut32(frame, p + 30);
  frame.push_back(0xAB);
  frame.push_back(133);
  QvPut32(frame, counter);
  uint8_t iv[16];
  for (int i = 0; i < 16; i++) iv[i] = static_cast<uint8_t>(counter * 7 + i);
  frame.insert(frame.end(), iv, iv + 16);
  std::vector<uint8_t> cipher(p);
  qvAESCipher aes;
  aes.init(keys.serverAes, 16);
  aes.encrypt(iv, plain.data(), cipher.data(), p);
  frame.insert(frame.end(), cipher.begin(), cipher.end());
  uint8_t mac[20];
  qvCrypto::hmacSHA1(keys.serverMac, frame.data(), static_cast<uint32_t>(frame.size()), mac);
  if (badMac) mac[7] ^= 1;
  frame.insert(frame.end(), mac, mac + 8);
  return frame;
}

// The plaintext of a frame the client sent (payload length, message type, payload, padding),
// empty when its MAC does not hold.
inline std::vector<uint8_t> QvOpenClientFrame(const QvLobbyKeys& keys, const uint8_t* frame, uint32_t size) {
  if (size < 34 + 16) return {};
  uint8_t mac[20];
  qvCrypto::hmacSHA1(keys.clientMac, frame, size - 8, mac);
  if (memcmp(mac, frame + size - 8, 8) != 0) return {};
  std::vector<uint8_t> plain(size - 34);
  qvAESCipher aes;
  aes.init(keys.clientAes, 16);
  aes.decrypt(frame + 10, frame + 26, plain.data(), size - 34);
  return plain;
}

}  // namespace q7test
