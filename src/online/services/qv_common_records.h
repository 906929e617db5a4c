#pragma once
// Small records several services bind as results or send as parameters: account lists, user
// links, number and text holders, the crush line, the marketing message, the JSON reply, and the
// bases of the commerce and marketplace parameters.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"

class qvJSONNode;

constexpr uint32_t QV_ACCOUNT_LIST_MAX = 16;
constexpr uint32_t QV_USER_LINK_NAME_SIZE = 64;
constexpr uint32_t QV_HOLDER_TEXT_SIZE = 25;
constexpr uint32_t QV_MARKETING_TITLE_SIZE = 20;
constexpr uint32_t QV_MARKETING_BODY_SIZE = 4096;
constexpr uint32_t QV_MARKETING_EXTRA_SIZE = 2048;
constexpr uint32_t QV_JSON_REPLY_KEY_SIZE = 16;
constexpr uint32_t QV_ACCOUNT_BLOB_MAX = 64;
constexpr uint32_t QV_UINT32_TRIPLE_SIZE = 15;

// An owner and up to QV_ACCOUNT_LIST_MAX further accounts; more are read and dropped.
class qvAccountIdList : public qvTaskResult {
 public:
  // Ids and types come as two arrays that must be as long as each other.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  qvAccountId owner;
  qvAccountId accounts[QV_ACCOUNT_LIST_MAX];
  uint32_t count = 0;
};

class qvUserIdNameLink : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t userId = 0;
  char name[QV_USER_LINK_NAME_SIZE] = {};
  uint64_t secondId = 0;
  int16_t value = 0;
};

class qvUInt32Holder : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t value = 0;
};

class qvUInt32TextHolder : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t value = 0;
  char text[QV_HOLDER_TEXT_SIZE] = {};
};

class qvMarketplaceCrushLine : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  void reset();

  uint32_t itemId = 0;
  uint32_t quantity = 0;
  uint16_t value = 0xFFFF;
};

class qvMarketingMessage : public qvTaskResult {
 public:
  // Every field cleared first; body and extra data cut to their rooms, their full lengths kept.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // Sent as a parameter: the category alone.
  virtual bool writeCategory(qvByteBuffer& buffer) const;
  void reset();

  uint64_t messageId = QV_UINT64_UNSET;
  uint32_t category = 0;
  char title[QV_MARKETING_TITLE_SIZE] = {};
  uint8_t body[QV_MARKETING_BODY_SIZE] = {};
  uint32_t bodyLength = 0;
  uint8_t extra[QV_MARKETING_EXTRA_SIZE] = {};
  uint32_t extraLength = 0;
};

// Where a JSON reply's document goes.
class qvJSONDocumentStore {
 public:
  virtual ~qvJSONDocumentStore() = default;
  // False when the document is not kept as it came (its root is no object).
  virtual bool storeDocument(const char* name, qvJSONNode& root, uint16_t majorVersion, uint16_t minorVersion) = 0;
};

// Versions, a key and a JSON text parsed and handed to the target.
class qvJSONReplyRecord : public qvTaskResult {
 public:
  explicit qvJSONReplyRecord(qvJSONDocumentStore* target = nullptr) : m_target(target) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  char key[QV_JSON_REPLY_KEY_SIZE] = {};

 private:
  qvJSONDocumentStore* m_target;
};

// One Int32 that derived records read and write before their own fields.
class qvInt32Header : public qvTaskResult, public qvSerializable {
 public:
  explicit qvInt32Header(int32_t value) : headerValue(value) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  bool serialize(qvByteBuffer& buffer) override;

  int32_t headerValue;
};

class qvUInt32Triple : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  // Three tagged UInt32, also when the first goes out as the one-byte unset marker.
  uint32_t getSerializedSize() override { return QV_UINT32_TRIPLE_SIZE; }
  virtual void reset();

  uint32_t values[3] = {QV_UINT32_UNSET, 0, 0};
};

// An account, the derived record's own fields, then up to QV_ACCOUNT_BLOB_MAX bytes.
class qvAccountBlobParams : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t getSerializedSize() override;
  virtual void reset();
  virtual uint32_t extraSize() = 0;
  virtual bool writeExtra(qvByteBuffer& buffer) = 0;

  qvAccountId account{QV_UINT64_UNSET, ""};
  uint32_t dataLength = 0;
  const void* data = nullptr;
};
