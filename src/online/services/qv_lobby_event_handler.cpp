#include "online/services/qv_lobby_event_handler.h"

#include "online/services/foundation/qv_log.h"

namespace {

bool ClanChange(qvLobbyEventHandler* handler, uint32_t pushType, qvByteBuffer& buffer) {
  uint64_t first = 0, second = 0;
  char firstName[QV_PUSH_NAME_SIZE], secondName[QV_PUSH_NAME_SIZE];
  if (!buffer.readUInt64(first) || !buffer.readString(firstName, sizeof(firstName)) || !buffer.readUInt64(second) ||
      !buffer.readString(secondName, sizeof(secondName)))
    return false;
  handler->onClanChange(first, firstName, second, secondName, pushType == QV_PUSH_CLAN_CHANGED);
  return true;
}

bool TextNotification(qvLobbyEventHandler* handler, qvByteBuffer& buffer) {
  uint64_t sender = 0;
  char name[QV_PUSH_NAME_SIZE];
  static uint8_t body[QV_PUSH_BODY_MAX];
  uint32_t length = sizeof(body);
  uint32_t declared = 0;
  if (!buffer.readUInt64(sender) || !buffer.readString(name, sizeof(name)) || !buffer.readBlob(body, length) ||
      !buffer.readUInt32(declared))
    return false;
  // A body over its room arrives cut: it is not handed on, nor one whose length disagrees.
  if (length > QV_PUSH_BODY_MAX || declared != length) return false;
  handler->onTextNotification(sender, name, body, length);
  return true;
}

}  // namespace

bool qvLobbyEventHandler_Dispatch(qvLobbyEventHandler* handler, uint32_t pushType, qvByteBuffer& buffer) {
  if (!handler) return false;
  bool decoded = false;
  switch (pushType) {
    case QV_PUSH_CLAN_CHANGED:
    case QV_PUSH_CLAN_LEFT:
      decoded = ClanChange(handler, pushType, buffer);
      break;
    case QV_PUSH_TEXT_NOTIFICATION:
      decoded = TextNotification(handler, buffer);
      break;
    case QV_PUSH_SERVER_NOTICE: {
      uint64_t value = 0;
      decoded = buffer.readUInt64(value);
      if (decoded) handler->onServerNotice(value);
      break;
    }
    case QV_PUSH_LOGIN_ELSEWHERE: {
      qvAccountId account;
      decoded = account.deserialize(buffer);
      if (decoded) handler->onLoginElsewhere(account);
      break;
    }
    default:
      return false;
  }
  if (!decoded) qvLogMessage("qvLobbyEventHandler: push %u with arguments that do not read", pushType);
  return decoded;
}
