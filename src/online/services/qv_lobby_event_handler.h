#pragma once
// The lobby's pushes as calls on the one event handler registered with the lobby service: each
// push type the client decodes has an operation whose default ignores it.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_byte_buffer.h"

constexpr uint32_t QV_PUSH_CLAN_CHANGED = 11;
constexpr uint32_t QV_PUSH_CLAN_LEFT = 12;
constexpr uint32_t QV_PUSH_TEXT_NOTIFICATION = 21;
constexpr uint32_t QV_PUSH_SERVER_NOTICE = 29;
constexpr uint32_t QV_PUSH_LOGIN_ELSEWHERE = 42;
constexpr uint32_t QV_PUSH_NAME_SIZE = 65;  // 64 characters
constexpr uint32_t QV_PUSH_BODY_MAX = 4096;

class qvLobbyEventHandler {
 public:
  virtual ~qvLobbyEventHandler() = default;
  // Types 11 and 12 (joined is true for 11).
  virtual void onClanChange(uint64_t, const char*, uint64_t, const char*, bool) {}
  // Type 21: the body is not terminated; length is at most QV_PUSH_BODY_MAX.
  virtual void onTextNotification(uint64_t, const char*, const uint8_t*, uint32_t) {}
  // Type 29.
  virtual void onServerNotice(uint64_t) {}
  // Type 42.
  virtual void onLoginElsewhere(qvAccountId) {}
};

// Decodes the arguments of the push type that follow in the buffer and calls the handler;
// false (nothing called) for a type it does not decode or arguments that do not read.
bool qvLobbyEventHandler_Dispatch(qvLobbyEventHandler* handler, uint32_t pushType, qvByteBuffer& buffer);
