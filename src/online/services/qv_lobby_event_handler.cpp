/*
 * Turns a push from the lobby server, given as a type number and a buffer, into calls on a
 * handler. The dispatch function passes it to one large switch, which reads the fields in the
 * order they lie in the buffer and then calls the handler; small helpers cut blobs and lists to
 * the room there is. Texts and blobs are handed over as pointers to local or shared rooms that a
 * later push may overwrite, so a handler has to copy what it wants to keep. An unreadable or
 * unknown push gives false and a log line.
 */
#include "online/services/qv_lobby_event_handler.h"

#include <cstring>

#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/qv_services_local.h"

namespace {

// A blob into its room; the length is what was stored, never more than the room, and the bytes
// past it are passed over.
bool ReadBlob(qvByteBuffer& b, uint8_t* room, uint32_t size, uint32_t& length) {
  // full goes in as the size of the room and can come back larger, as the record's own length.
  // With a room of 100 and 130 coming back, length becomes 100.
  uint32_t full = size;
  if (!qvServices_ReadRecord(b, room, full)) return false;
  length = full < size ? full : size;
  return true;
}

bool ReadIdText(qvByteBuffer& b, uint64_t& id, char* text, uint32_t size) {
  return b.readUInt64(id) && b.readString(text, size);
}

// Only the exact version passes: a newer one is refused like an older one, since its fields may
// lie differently.
bool ReadVersion(qvByteBuffer& b, uint32_t pushType, uint8_t required) {
  uint8_t version = 0;
  if (!b.readUChar8(version)) return false;
  if (version == required) return true;
  qvLogMessage("qvLobbyEventHandler: push %u of version %u", pushType, version);
  return false;
}

// text must have room for QV_PUSH_CONTEXT_SIZE characters; the plain pointer does not carry its
// size.
bool ReadAccountText(qvByteBuffer& b, qvAccountId& account, char* text) {
  return account.deserialize(b) && b.readString(text, QV_PUSH_CONTEXT_SIZE);
}

// A list count cut to its bound.
bool ReadCount(qvByteBuffer& b, uint32_t pushType, uint32_t maximum, uint32_t& count) {
  if (!b.readUInt32(count)) return false;
  // Entries past the bound stay unread in the buffer: with a bound of 10 and a count of 12, two
  // are left. A list read this way therefore has to be the last field of its push.
  if (count > maximum) {
    qvLogMessage("qvLobbyEventHandler: push %u lists %u, only %u read", pushType, count, maximum);
    count = maximum;
  }
  return true;
}

bool ReadValues(qvByteBuffer& b, uint32_t pushType, uint32_t maximum, uint32_t* values, uint32_t& count) {
  return ReadCount(b, pushType, maximum, count) && b.readUInt32s(values, count);
}

// records must have room for maximum entries. The reader is passed in because the record types are
// read by different calls; the first entry that fails ends the list, and the caller drops the
// whole push.
template <class T, class Read>
bool ReadRecords(qvByteBuffer& b, uint32_t pushType, uint32_t maximum, T* records, uint32_t& count, Read read) {
  if (!ReadCount(b, pushType, maximum, count)) return false;
  for (uint32_t i = 0; i < count; i++)
    if (!read(records[i])) return false;
  return true;
}

// Only the one pumping thread reads pushes: the large rooms are kept once.
char s_base64[QV_PUSH_BASE64_SIZE];
uint8_t s_decoded[QV_PUSH_DECODED_SIZE];
// Push 1002 hands over two decoded texts in one call, so the second needs a room of its own.
uint8_t s_decodedSecond[QV_PUSH_DECODED_HALF_SIZE];
// Shared by the pushes that carry a blob, so a size passed along with it must not exceed
// QV_PUSH_BODY_MAX. Dispatching another push from inside a handler could overwrite the blob that
// handler is reading.
uint8_t s_blob[QV_PUSH_BODY_MAX];

uint32_t DecodeBase64(const char* text, uint8_t* room, uint32_t size) {
  return qvBase64::decode(text, static_cast<uint32_t>(strlen(text)), room, size);
}

// A version below 2 ends after the version byte, so the handler gets the group id, user id and
// name, and the other fields as they were constructed. From version 2 on, the full record follows
// and sets the group id again.
bool Group(qvLobbyEventHandler* h, uint32_t pushType, const qvReference<qvByteBuffer>& buffer) {
  qvByteBuffer& b = *buffer;
  qvPushGroupInfo info;
  qvPushGroupMember member;
  uint8_t version = 0;
  if (!b.readUInt64(member.userId) || !b.readString(member.name, sizeof(member.name)) || !b.readUInt64(info.groupId) ||
      !b.readUChar8(version))
    return false;
  if (version >= 2 && (!b.readUInt32(member.value) || !info.deserialize(buffer))) return false;
  h->onEvent04(info, member, pushType == 9);
  return true;
}

bool GroupPair(qvLobbyEventHandler* h, uint32_t pushType, const qvReference<qvByteBuffer>& buffer) {
  qvByteBuffer& b = *buffer;
  uint8_t version = 0;
  if (!b.readUChar8(version)) return false;
  if (version < 2) {
    qvLogMessage("qvLobbyEventHandler: push %u of version %u", pushType, version);
    return false;
  }
  qvPushGroupInfo info;
  qvPushGroupMember first, second;
  if (!info.deserialize(buffer) || !first.deserialize(buffer) || !second.deserialize(buffer)) return false;
  if (pushType == 31) {
    h->onEvent07(info, first, second);
    return true;
  }
  uint32_t value = 0;
  bool flag = false;
  if (!b.readUInt32(value) || !b.readBool(flag)) return false;
  h->onEvent08(info, first, second, value, flag);
  // Push 32 is reported twice: first with both members, then for the second member alone through
  // the same event that push 10 uses, with the same false flag.
  h->onEvent04(info, second, false);
  return true;
}

// Pushes 57 and 67: each action goes to the handler as it reads.
bool JsonActions(qvLobbyEventHandler* h, uint32_t pushType, const qvReference<qvByteBuffer>& buffer) {
  qvByteBuffer& b = *buffer;
  qvAccountId account;
  char text[QV_PUSH_CONTEXT_SIZE];
  int32_t kind = 0;
  uint32_t count = 0;
  if (!ReadVersion(b, pushType, 1) || !ReadAccountText(b, account, text) || !b.readInt32(kind)) return false;
  if (kind != 1) {
    qvLogMessage("qvLobbyEventHandler: push %u of kind %d", pushType, kind);
    return false;
  }
  if (!ReadCount(b, pushType, QV_PUSH_SMALL_LIST, count)) return false;
  qvCommerceJsonAction action;
  // One action object is filled again for each entry, so a handler cannot keep a reference to it.
  // If the third of three actions fails to read, two have already been delivered although the
  // result is false.
  for (uint32_t i = 0; i < count; i++) {
    if (!action.deserialize(buffer)) return false;
    if (pushType == 57) {
      h->onEvent54(account, text, action);
    } else {
      h->onEvent55(account, text, action);
    }
  }
  return true;
}

// A field that fails to read ends the push before the handler is called, except in pushes 56, 57,
// 62 and 67, which call it as they go. Values past a list's count are not filled in.
bool Read(qvLobbyEventHandler* h, uint32_t pushType, const qvReference<qvByteBuffer>& buffer) {
  qvByteBuffer& b = *buffer;
  uint64_t id = 0, second = 0;
  uint32_t value = 0, length = 0, count = 0;
  bool flag = false;
  char text[QV_PUSH_NAME_SIZE], secondText[QV_PUSH_NAME_SIZE];
  char context[QV_PUSH_CONTEXT_SIZE];
  qvAccountId account;
  switch (pushType) {
    case 1:
      h->onEvent14();
      return true;
    case 2:
      h->onEvent12();
      return true;
    case 3:
      h->onEvent13();
      return true;
    case 4:
    case 5:
      if (!ReadIdText(b, id, text, sizeof(text))) return false;
      h->onEvent01(id, text, pushType == 4);
      return true;
    case 6: {
      qvPushMessageRecord record;
      if (!record.deserialize(buffer)) return false;
      h->onEvent10(record);
      return true;
    }
    case 7:
    case 8:
      if (!ReadIdText(b, id, text, sizeof(text)) || !b.readUInt64(second) ||
          !ReadBlob(b, s_blob, QV_PUSH_MESSAGE_SIZE, length) || !b.readUInt32(value))
        return false;
      // The second id goes first in the call, although it is read after the first id and its text.
      h->onEvent06(second, id, text, value, s_blob, length);
      return true;
    case 9:
    case 10:
      return Group(h, pushType, buffer);
    case 11:
    case 12:
      if (!ReadIdText(b, id, text, sizeof(text)) || !ReadIdText(b, second, secondText, sizeof(secondText))) return false;
      h->onEvent02(id, text, second, secondText, pushType == 11);
      return true;
    // These four share one layout. Push 15 passes 0 as the last argument, where push 16 passes the
    // second id it reads.
    case 13:
    case 15:
    case 34:
    case 35:
      if (!ReadIdText(b, id, text, sizeof(text)) || !ReadBlob(b, s_blob, QV_PUSH_MESSAGE_SIZE, length)) return false;
      if (pushType == 13) h->onEvent03(id, text, s_blob, length);
      if (pushType == 15) h->onEvent09(id, text, s_blob, length, 0);
      if (pushType == 34) h->onEvent27(id, text, s_blob, length);
      if (pushType == 35) h->onEvent28(id, text, s_blob, length);
      return true;
    // The second name is read only to reach the blob behind it; the handler gets the second id
    // without it.
    case 16:
      if (!ReadIdText(b, id, text, sizeof(text)) || !ReadIdText(b, second, secondText, sizeof(secondText)) ||
          !ReadBlob(b, s_blob, QV_PUSH_MESSAGE_SIZE, length))
        return false;
      h->onEvent09(id, text, s_blob, length, second);
      return true;
    case 17:
    case 1006: {
      // The session blob is a counted object, so a handler can hold it after the call, unlike the
      // texts. Push 1006 has the same fields as 17 and one value more.
      qvReference<qvSessionIdBlob> session(new qvSessionIdBlob());
      if (!ReadIdText(b, id, text, sizeof(text)) || !session->deserialize(buffer)) return false;
      if (pushType == 17) {
        h->onEvent11(id, session);
        return true;
      }
      if (!b.readUInt32(value)) return false;
      h->onEvent34(id, session, value);
      return true;
    }
    case 18:
      h->onEvent15();
      return true;
    case 19: {
      qvReference<qvPushEntryList> list(new qvPushEntryList());
      if (!ReadIdText(b, id, text, sizeof(text)) || !list->read(b)) return false;
      h->onEvent17(id, list);
      return true;
    }
    case 21:
      if (!ReadIdText(b, id, text, sizeof(text)) || !ReadBlob(b, s_blob, QV_PUSH_BODY_MAX, length)) return false;
      h->onEvent25(id, text, s_blob, length);
      return true;
    case 29:
    case 38:
    case 47:
    case 64:
      if (!b.readUInt64(id)) return false;
      if (pushType == 29) h->onEvent16(id);
      if (pushType == 38) h->onEvent21(id);
      if (pushType == 47) h->onEvent22(id);
      if (pushType == 64) h->onEvent61(id);
      return true;
    case 31:
    case 32:
      return GroupPair(h, pushType, buffer);
    case 36: {
      qvPushCounterRecord record;
      if (!record.deserialize(buffer)) return false;
      h->onEvent29(record);
      return true;
    }
    case 37: {
      qvPushValueRecord record;
      if (!record.deserialize(buffer)) return false;
      h->onEvent30(record);
      return true;
    }
    case 39:
    case 40:
      if (!b.readUInt64(id) || !b.readUInt64(second)) return false;
      if (pushType == 39) h->onEvent36(id, second);
      if (pushType == 40) h->onEvent37(id, second);
      return true;
    case 42:
    case 43:
      if (!account.deserialize(b)) return false;
      if (pushType == 42) h->onEvent23(account);
      if (pushType == 43) h->onEvent24(account);
      return true;
    case 46: {
      char names[QV_PUSH_SMALL_LIST][QV_PUSH_LIST_NAME_SIZE];
      if (!ReadAccountText(b, account, context) || !b.readUInt32(value) ||
          !ReadRecords(b, pushType, QV_PUSH_SMALL_LIST, names, count,
                       [&](char(&name)[QV_PUSH_LIST_NAME_SIZE]) { return b.readString(name, sizeof(name)); }))
        return false;
      h->onEvent41(account, context, value, count, names);
      return true;
    }
    case 48: {
      uint32_t values[QV_PUSH_VALUE_LIST];
      if (!ReadAccountText(b, account, context) || !b.readUInt32(value) ||
          !ReadValues(b, pushType, QV_PUSH_VALUE_LIST, values, count))
        return false;
      h->onEvent42(account, context, value, count, values);
      return true;
    }
    case 49:
    case 51: {
      qvMarketplaceItem items[QV_PUSH_ITEM_LIST];
      // One array serves both pushes, so it has the size of the larger list, and push 49 is held
      // to its own smaller bound.
      const uint32_t maximum = pushType == 49 ? QV_PUSH_SMALL_LIST : QV_PUSH_ITEM_LIST;
      if (!ReadAccountText(b, account, context) || (pushType == 51 && !b.readUInt32(value)) ||
          !ReadRecords(b, pushType, maximum, items, count,
                       [&](qvMarketplaceItem& item) { return item.read(b, &account); }))
        return false;
      if (pushType == 49) h->onEvent43(account, context, count, items);
      if (pushType == 51) h->onEvent48(account, context, value, count, items);
      return true;
    }
    case 50: {
      qvAccountPairRecordShort records[QV_PUSH_SMALL_LIST];
      if (!ReadAccountText(b, account, context) ||
          !ReadRecords(b, pushType, QV_PUSH_SMALL_LIST, records, count,
                       [&](qvAccountPairRecordShort& record) { return record.read(b); }))
        return false;
      h->onEvent44(account, context, count, records);
      return true;
    }
    case 52:
    case 53: {
      qvCurrencyBalance balances[QV_PUSH_SMALL_LIST];
      if (!account.deserialize(b) ||
          !ReadRecords(b, pushType, QV_PUSH_SMALL_LIST, balances, count,
                       [&](qvCurrencyBalance& balance) { return balance.deserialize(buffer); }))
        return false;
      if (pushType == 52) h->onEvent47(account, count, balances);
      if (pushType == 53) h->onEvent49(account, count, balances);
      return true;
    }
    case 54:
    case 55: {
      uint32_t values[QV_PUSH_SMALL_LIST];
      if (!ReadAccountText(b, account, context) || !ReadValues(b, pushType, QV_PUSH_SMALL_LIST, values, count))
        return false;
      if (pushType == 54) h->onEvent51(account, context, count, values);
      if (pushType == 55) h->onEvent52(account, context, count, values);
      return true;
    }
    case 56: {
      char line[QV_PUSH_LINE_SIZE];
      if (!ReadVersion(b, pushType, 1) || !b.readString(context, sizeof(context)) ||
          !ReadCount(b, pushType, QV_PUSH_LINE_LIST, count))
        return false;
      // Lines are delivered one by one, so those before an unreadable line have already reached
      // the handler when false is returned.
      for (uint32_t i = 0; i < count; i++) {
        if (!b.readString(line, sizeof(line))) return false;
        h->onEvent53(context, line);
      }
      return true;
    }
    case 57:
    case 67:
      return JsonActions(h, pushType, buffer);
    case 58:
      h->onEvent56();
      return true;
    case 59: {
      char first[QV_PUSH_CONTEXT_SIZE];
      if (!b.readString(first, sizeof(first)) || !b.readString(context, sizeof(context)) || !b.readUInt32(value) ||
          !b.readBool(flag))
        return false;
      // One word carries two 16-bit numbers, the high half first: 0x00020005 arrives as 2 and 5.
      h->onEvent57(first, context, static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value & 0xFFFF), flag);
      return true;
    }
    case 60: {
      qvAccountPairRecord records[QV_PUSH_SMALL_LIST];
      if (!ReadAccountText(b, account, context) ||
          !ReadRecords(b, pushType, QV_PUSH_SMALL_LIST, records, count,
                       [&](qvAccountPairRecord& record) { return record.read(b); }))
        return false;
      h->onEvent45(account, context, count, records);
      return true;
    }
    case 61: {
      uint32_t first[QV_PUSH_SMALL_LIST], values[QV_PUSH_SMALL_LIST];
      if (!ReadAccountText(b, account, context) || !ReadCount(b, pushType, QV_PUSH_SMALL_LIST, count)) return false;
      // The two values of an entry lie side by side in the buffer and are split into two parallel
      // arrays.
      for (uint32_t i = 0; i < count; i++)
        if (!b.readUInt32(first[i]) || !b.readUInt32(values[i])) return false;
      h->onEvent50(account, context, count, first, values);
      return true;
    }
    case 62:
      // This event goes out before the flag is read, so it reaches the handler even when the flag
      // is missing and the push returns false.
      h->onEvent58();
      if (!b.readBool(flag)) return false;
      h->onEvent62(flag);
      return true;
    case 63:
      if (!b.readUInt64(id) || !ReadBlob(b, s_blob, QV_PUSH_MESSAGE_SIZE, length) || !b.readBool(flag)) return false;
      h->onEvent59(id, s_blob, length, flag);
      return true;
    case 65:
      if (!ReadIdText(b, id, text, sizeof(text))) return false;
      h->onEvent60(id, text);
      return true;
    case 66: {
      qvAccountPairRecordEx records[QV_PUSH_SMALL_LIST];
      if (!ReadAccountText(b, account, context) ||
          !ReadRecords(b, pushType, QV_PUSH_SMALL_LIST, records, count,
                       [&](qvAccountPairRecordEx& record) { return record.deserialize(buffer); }))
        return false;
      h->onEvent46(account, context, count, records);
      return true;
    }
    case 68:
      if (!b.readUInt64(id) || !b.readUInt32(value)) return false;
      h->onEvent18(id, value);
      return true;
    case 1001:
      if (!ReadVersion(b, pushType, 1) || !b.readString(s_base64, QV_PUSH_BASE64_SIZE) || !b.readUInt32(value))
        return false;
      length = DecodeBase64(s_base64, s_decoded, QV_PUSH_DECODED_SIZE);
      h->onEvent31(s_decoded, length, value);
      return true;
    case 1002: {
      uint32_t a = 0, c = 0, d = 0, secondLength = 0;
      if (!ReadVersion(b, pushType, 1) || !b.readUInt32(a) || !b.readUInt32(value) ||
          !b.readString(s_base64, QV_PUSH_BASE64_HALF_SIZE))
        return false;
      // The first text must be decoded before the next readString(), which reuses s_base64. Each
      // text is held to the half size, matching the two decoded rooms passed to the handler.
      length = DecodeBase64(s_base64, s_decoded, QV_PUSH_DECODED_HALF_SIZE);
      if (!b.readUInt32(c) || !b.readString(s_base64, QV_PUSH_BASE64_HALF_SIZE) || !b.readUInt32(d)) return false;
      secondLength = DecodeBase64(s_base64, s_decodedSecond, QV_PUSH_DECODED_HALF_SIZE);
      h->onEvent32(a, value, s_decoded, length, c, s_decodedSecond, secondLength, d);
      return true;
    }
    case 1003: {
      char label[QV_PUSH_LABEL_SIZE];
      uint32_t announced = 0;
      if (!b.readUInt64(id) || !b.readUInt32(value) || !b.readString(label, sizeof(label)) ||
          !b.readUInt32(announced) || !ReadBlob(b, s_blob, QV_PUSH_SHORT_BLOB_SIZE, length))
        return false;
      // The stored length, whatever the separate count said.
      h->onEvent38(id, value, label, length, s_blob);
      return true;
    }
    case 1005: {
      // The base64 room is borrowed for a plain line here; nothing is decoded. The length handed
      // on stops at the terminator, or at the bound if there is none.
      char* line = s_base64;
      if (!b.readString(line, QV_PUSH_MESSAGE_SIZE)) return false;
      h->onEvent39(line, static_cast<uint32_t>(strnlen(line, QV_PUSH_MESSAGE_SIZE)));
      return true;
    }
    case 1007:
      if (!ReadIdText(b, id, text, sizeof(text)) || !b.readUInt32(value) ||
          !ReadBlob(b, s_blob, QV_PUSH_BODY_MAX, length))
        return false;
      h->onEvent35(id, text, value, s_blob, length);
      return true;
    default:
      // An unknown type is logged here and once more by the dispatch function, which sees only the
      // false.
      qvLogMessage("qvLobbyEventHandler: push %u has no reader", pushType);
      return false;
  }
}

}  // namespace

// A null buffer gives false. Reading stops at the first field that fails, so a record can be left
// half filled and must not be used after a false result.
bool qvPushMessageRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && ReadIdText(*buffer, senderId, senderName, sizeof(senderName)) && sessionId.deserialize(buffer) &&
         ReadBlob(*buffer, bytes, sizeof(bytes), length);
}

bool qvPushGroupInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(groupId) && buffer->readUInt32(firstValue) && buffer->readUInt32(secondValue) &&
         buffer->readUInt64(thirdValue) && buffer->readBool(firstFlag) && buffer->readBool(secondFlag) &&
         buffer->readUInt32(fourthValue);
}

bool qvPushGroupMember::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && ReadIdText(*buffer, userId, name, sizeof(name)) && buffer->readUInt32(value);
}

// The version byte must be 1; the 36 is only the push number for the log line.
bool qvPushCounterRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && ReadVersion(*buffer, 36, 1) && buffer->readUInt64(id) && buffer->readUChar8(kind) &&
         buffer->readUInt32(firstValue) && buffer->readUInt32(secondValue);
}

bool qvPushValueRecord::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt32(value); }

bool qvPushEntryList::read(qvByteBuffer& b) {
  // A list can be filled only once; a second read is refused and leaves the entries as they are.
  if (m_entries.getCount()) return false;
  uint16_t count = 0;
  if (!b.readUInt16(count)) return false;
  // An entry takes at least one byte, so a count above the bytes left cannot be true. A count of
  // 500 with 40 bytes left is refused before any entry is made.
  if (count > qvServices_Unread(b)) {
    qvLogMessage("qvPushEntryList: %u entries in %u bytes", count, qvServices_Unread(b));
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    qvIdBytesEntry* entry = m_entries.append();
    if (!entry || !entry->read(b)) {
      // A failed list ends up empty rather than partly filled, whether an entry could not be added
      // or could not be read.
      m_entries.clear();
      return false;
    }
  }
  return true;
}

// The pointer refers to an entry inside the list, so it is good only while the list keeps that
// entry.
const qvIdBytesEntry* qvPushEntryList::getEntry(uint32_t index) const {
  return index < m_entries.getCount() ? m_entries.get(index) : nullptr;
}

// Passes the group event on in a shorter form: only the group id, the user id, the name and the
// flag go on, and the other values of both records are dropped.
void qvLobbyEventHandler::onEvent04(const qvPushGroupInfo& info, const qvPushGroupMember& member, bool flag) {
  onEvent05(info.groupId, member.userId, member.name, flag);
}

// True means that the fields were read and the handler was called. A null handler or buffer gives
// false without a log line. Bytes left over after the last field are not looked at, so a longer
// push is still delivered.
bool qvLobbyEventHandler_Dispatch(qvLobbyEventHandler* handler, uint32_t pushType,
                                 const qvReference<qvByteBuffer>& buffer) {
  if (!handler || !buffer) return false;
  if (Read(handler, pushType, buffer)) return true;
  qvLogMessage("qvLobbyEventHandler: push %u not delivered", pushType);
  return false;
}
