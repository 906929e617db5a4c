#pragma once
// The lobby's pushes as calls on the one event handler registered with the lobby service. Each
// operation's default ignores the push; what a handler gets by value (account ids, counted
// references) it owns and the default lets go. Texts and bytes point into the reader's rooms
// and live only during the call.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_referencable.h"
#include "online/services/qv_account_records.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_remote_task.h"

constexpr uint32_t QV_PUSH_CLAN_CHANGED = 11;
constexpr uint32_t QV_PUSH_CLAN_LEFT = 12;
constexpr uint32_t QV_PUSH_TEXT_NOTIFICATION = 21;
constexpr uint32_t QV_PUSH_SERVER_NOTICE = 29;
constexpr uint32_t QV_PUSH_LOGIN_ELSEWHERE = 42;
constexpr uint32_t QV_PUSH_KEEP_ALIVE_INTERVAL = 1004;

// Rooms of the push texts and blobs, terminators included.
constexpr uint32_t QV_PUSH_NAME_SIZE = 64;
constexpr uint32_t QV_PUSH_CONTEXT_SIZE = 16;
constexpr uint32_t QV_PUSH_LIST_NAME_SIZE = 25;
constexpr uint32_t QV_PUSH_LINE_SIZE = 128;
constexpr uint32_t QV_PUSH_LABEL_SIZE = 45;
constexpr uint32_t QV_PUSH_MESSAGE_SIZE = 1024;
constexpr uint32_t QV_PUSH_BODY_MAX = 4096;
constexpr uint32_t QV_PUSH_SHORT_BLOB_SIZE = 512;
constexpr uint32_t QV_PUSH_DECODED_SIZE = 32768;
constexpr uint32_t QV_PUSH_DECODED_HALF_SIZE = 8192;
// Base64 text of the decoded rooms with its terminator.
constexpr uint32_t QV_PUSH_BASE64_SIZE = 43693;
constexpr uint32_t QV_PUSH_BASE64_HALF_SIZE = 10925;
// The list bounds of the pushes; a larger count is cut to them.
constexpr uint32_t QV_PUSH_SMALL_LIST = 6;
constexpr uint32_t QV_PUSH_ITEM_LIST = 32;
constexpr uint32_t QV_PUSH_LINE_LIST = 64;
constexpr uint32_t QV_PUSH_VALUE_LIST = 128;
constexpr uint32_t QV_PUSH_KEEP_ALIVE_DEFAULT = 30;

class qvPushMessageRecord : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t senderId = 0;
  char senderName[QV_PUSH_NAME_SIZE] = {};
  qvSessionIdBlob sessionId;
  uint8_t bytes[QV_PUSH_MESSAGE_SIZE] = {};
  // Bytes stored, never more than the room.
  uint32_t length = 0;
};

class qvPushGroupInfo : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t groupId = 0;
  uint32_t firstValue = 0;
  uint32_t secondValue = 0;
  uint64_t thirdValue = 0;
  bool firstFlag = false;
  bool secondFlag = false;
  uint32_t fourthValue = 0;
};

class qvPushGroupMember : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t userId = 0;
  char name[QV_PUSH_NAME_SIZE] = {};
  uint32_t value = 0;
};

class qvPushCounterRecord : public qvTaskResult {
 public:
  // Fails on a version other than 1.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t id = 0;
  uint8_t kind = 0;
  uint32_t firstValue = 0;
  uint32_t secondValue = 0;
};

class qvPushValueRecord : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t value = 0;
};

constexpr uint32_t QV_PUSH_MAX_ENTRIES = 0xFFFF;

// Entries of a push, owned by the holder and freed with it.
class qvPushEntryList : public qvReferencable {
 public:
  // A UInt16 count, then each entry; entries are kept as they read, and a count the unread
  // bytes cannot hold fails first. A holder that holds entries is not read again.
  bool read(qvByteBuffer& buffer);
  uint32_t getEntryCount() const { return m_entries.getCount(); }
  // Null past the count.
  const qvIdBytesEntry* getEntry(uint32_t index) const;

 private:
  qvRecordList<qvIdBytesEntry, QV_PUSH_MAX_ENTRIES> m_entries;
};

class qvLobbyEventHandler {
 public:
  qvLobbyEventHandler() = default;
  virtual ~qvLobbyEventHandler() = default;
  qvLobbyEventHandler(const qvLobbyEventHandler&) = delete;
  qvLobbyEventHandler& operator=(const qvLobbyEventHandler&) = delete;

  // Pushes 4 (true) and 5 (false).
  virtual void onEvent01(uint64_t, const char*, bool) {}
  // Pushes 11 (true) and 12 (false).
  virtual void onEvent02(uint64_t, const char*, uint64_t, const char*, bool) {}
  virtual void onEvent03(uint64_t, const char*, const uint8_t*, uint32_t) {}
  // Passes the group id, the member's id and name and the flag on to onEvent05.
  virtual void onEvent04(const qvPushGroupInfo& info, const qvPushGroupMember& member, bool flag);
  virtual void onEvent05(uint64_t, uint64_t, const char*, bool) {}
  virtual void onEvent06(uint64_t, uint64_t, const char*, uint32_t, const uint8_t*, uint32_t) {}
  virtual void onEvent07(const qvPushGroupInfo&, const qvPushGroupMember&, const qvPushGroupMember&) {}
  virtual void onEvent08(const qvPushGroupInfo&, const qvPushGroupMember&, const qvPushGroupMember&, uint32_t, bool) {}
  virtual void onEvent09(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) {}
  virtual void onEvent10(const qvPushMessageRecord&) {}
  virtual void onEvent11(uint64_t, qvReference<qvSessionIdBlob>) {}
  virtual void onEvent12() {}
  virtual void onEvent13() {}
  virtual void onEvent14() {}
  virtual void onEvent15() {}
  virtual void onEvent16(uint64_t) {}
  virtual void onEvent17(uint64_t, qvReference<qvPushEntryList>) {}
  virtual void onEvent18(uint64_t, uint32_t) {}
  virtual void onEvent21(uint64_t) {}
  virtual void onEvent22(uint64_t) {}
  virtual void onEvent23(qvAccountId) {}
  virtual void onEvent24(qvAccountId) {}
  virtual void onEvent25(uint64_t, const char*, const uint8_t*, uint32_t) {}
  virtual void onEvent27(uint64_t, const char*, const uint8_t*, uint32_t) {}
  virtual void onEvent28(uint64_t, const char*, const uint8_t*, uint32_t) {}
  virtual void onEvent29(const qvPushCounterRecord&) {}
  virtual void onEvent30(const qvPushValueRecord&) {}
  // Decoded bytes and their length, then the number.
  virtual void onEvent31(const uint8_t*, uint32_t, uint32_t) {}
  // A, B, decoded bytes 1 and length, C, decoded bytes 2 and length, D.
  virtual void onEvent32(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) {}
  virtual void onEvent33() {}
  virtual void onEvent34(uint64_t, qvReference<qvSessionIdBlob>, uint32_t) {}
  virtual void onEvent35(uint64_t, const char*, uint32_t, const uint8_t*, uint32_t) {}
  virtual void onEvent36(uint64_t, uint64_t) {}
  virtual void onEvent37(uint64_t, uint64_t) {}
  // Id, value, text, stored length, bytes.
  virtual void onEvent38(uint64_t, uint32_t, const char*, uint32_t, const uint8_t*) {}
  // The text and its length up to the terminator.
  virtual void onEvent39(const char*, uint32_t) {}
  virtual void onEvent40() {}
  virtual void onEvent41(qvAccountId, const char*, uint32_t, uint32_t, const char (*)[QV_PUSH_LIST_NAME_SIZE]) {}
  virtual void onEvent42(qvAccountId, const char*, uint32_t, uint32_t, const uint32_t*) {}
  virtual void onEvent43(qvAccountId, const char*, uint32_t, const qvMarketplaceItem*) {}
  virtual void onEvent44(qvAccountId, const char*, uint32_t, const qvAccountPairRecordShort*) {}
  virtual void onEvent45(qvAccountId, const char*, uint32_t, const qvAccountPairRecord*) {}
  virtual void onEvent46(qvAccountId, const char*, uint32_t, const qvAccountPairRecordEx*) {}
  virtual void onEvent47(qvAccountId, uint32_t, const qvCurrencyBalance*) {}
  virtual void onEvent48(qvAccountId, const char*, uint32_t, uint32_t, const qvMarketplaceItem*) {}
  virtual void onEvent49(qvAccountId, uint32_t, const qvCurrencyBalance*) {}
  virtual void onEvent50(qvAccountId, const char*, uint32_t, const uint32_t*, const uint32_t*) {}
  virtual void onEvent51(qvAccountId, const char*, uint32_t, const uint32_t*) {}
  virtual void onEvent52(qvAccountId, const char*, uint32_t, const uint32_t*) {}
  virtual void onEvent53(const char*, const char*) {}
  virtual void onEvent54(qvAccountId, const char*, const qvCommerceJsonAction&) {}
  virtual void onEvent55(qvAccountId, const char*, const qvCommerceJsonAction&) {}
  virtual void onEvent56() {}
  // Text A, text B, the value's high and low halves, the flag.
  virtual void onEvent57(const char*, const char*, uint16_t, uint16_t, bool) {}
  virtual void onEvent58() {}
  virtual void onEvent59(uint64_t, const uint8_t*, uint32_t, bool) {}
  virtual void onEvent60(uint64_t, const char*) {}
  virtual void onEvent61(uint64_t) {}
  virtual void onEvent62(bool) {}
};

// Reads the payload of the push type that follows in the buffer and calls the handler; false
// (logged with the type) for a type without a reader or a payload that does not read. Pushes
// that deliver per element have delivered what read before a failure.
bool qvLobbyEventHandler_Dispatch(qvLobbyEventHandler* handler, uint32_t pushType,
                                 const qvReference<qvByteBuffer>& buffer);
