#pragma once
// The marketplace (80) and commerce (139) services: the player's items and currencies,
// purchases, consumption, custom item data and expiry, the server's JSON actions and the loot
// earned in a match; with the records their tasks carry.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_account_records.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;
class qvSessionIdBlob;

constexpr uint32_t QV_ITEM_DATA_SIZE = 64;
constexpr uint32_t QV_PURCHASE_MAX_PRICES = 10;
constexpr uint32_t QV_TRANSACTION_TEXT_SIZE = 26;
constexpr uint32_t QV_PURCHASE_MAX_PAIR_RECORDS = 2048;
constexpr uint32_t QV_JSON_ACTION_TEXT_SIZE = 2048;
constexpr int32_t QV_JSON_ACTION_KIND = 1;

class qvMarketplaceItem : public qvTaskResult, public qvSerializable {
 public:
  // As a task result the owner's account id comes first.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  // Given an owner (a push of granted items) it is copied and not read.
  bool read(qvByteBuffer& buffer, const qvAccountId* owner);

  qvAccountId owner;
  uint32_t itemId = 0;
  uint32_t quantity = 0;
  uint32_t extra = 0;
  uint8_t customData[QV_ITEM_DATA_SIZE] = {};
  uint32_t customLength = 0;
  uint32_t expiryTime = QV_UINT32_UNSET;
  int64_t duration = QV_INT64_UNSET;
  uint16_t version = 0;
  uint32_t extra2 = QV_UINT32_UNSET;
};

class qvCurrencyBalance : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t getSerializedSize() override { return 7; }

  uint8_t currency = 0;
  uint32_t balance = 0;
};

class qvMarketplaceItemUpdate : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  bool read(qvByteBuffer& buffer, const qvAccountId* owner);

  qvAccountId owner;
  uint32_t itemId = 0;
  uint8_t customData[QV_ITEM_DATA_SIZE] = {};
  uint32_t customLength = 0;
  uint16_t version = 0;
};

// Item id, quantity and a third value, then the prices.
class qvMarketplacePurchaseLine : public qvUInt32Triple {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t getSerializedSize() override { return QV_UINT32_TRIPLE_SIZE + 5 + 7 * priceCount; }
  void reset() override;

  uint32_t priceCount = 0;
  qvCurrencyBalance prices[QV_PURCHASE_MAX_PRICES];
};

// An account, its purchase line, then up to 64 bytes.
class qvMarketplacePurchaseOffer : public qvAccountBlobParams {
 public:
  uint32_t extraSize() override { return line.getSerializedSize(); }
  bool writeExtra(qvByteBuffer& buffer) override { return line.serialize(buffer); }

  qvMarketplacePurchaseLine line;
};

class qvMarketplacePurchaseResult : public qvTaskResult {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The pair records grow as they are read, at most QV_PURCHASE_MAX_PAIR_RECORDS.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  char transaction[QV_TRANSACTION_TEXT_SIZE] = {};
  qvAccountRecordSet changes;
  qvRecordList<qvAccountPairRecord, QV_PURCHASE_MAX_PAIR_RECORDS> pairRecords;
};

// A JSON document for the server to act on, and the answer it sends back.
class qvCommerceJsonAction : public qvInt32Header {
 public:
  qvCommerceJsonAction() : qvInt32Header(QV_JSON_ACTION_KIND) {}
  // At most QV_JSON_ACTION_TEXT_SIZE - 1 characters are kept.
  explicit qvCommerceJsonAction(const char* json);
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  char text[QV_JSON_ACTION_TEXT_SIZE] = {};
};

class qvLootCodeEntry : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;

  qvAccountId owner;
  uint64_t lootCode = 0;
};

class qvMarketplaceService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is cut to 15 characters; null is the empty name.
  qvMarketplaceService(qvRemoteTaskManager* manager, const char* contextName);

  // Asks for the expiry notification.
  qvReference<qvRemoteTask> task49();
  // Acknowledges expired items.
  qvReference<qvRemoteTask> task50(const uint32_t* itemIds, uint32_t count);
  qvReference<qvRemoteTask> task118(const char* transaction, const qvAccountId& owner,
                                    qvMarketplacePurchaseLine* lines, uint32_t lineCount,
                                    qvMarketplacePurchaseOffer* offers, uint32_t offerCount, uint8_t flag,
                                    bool secondFlag, qvMarketplacePurchaseResult* result);
  // Currency balances; no context name.
  qvReference<qvRemoteTask> task130(uint32_t maximum, qvCurrencyBalance* results);
  // Consumes quantities of items.
  qvReference<qvRemoteTask> task146(const uint32_t* itemIds, const uint32_t* quantities, uint32_t count);
  qvReference<qvRemoteTask> task163(qvMarketplaceItemUpdate& update);
  // One page of the inventory.
  qvReference<qvRemoteTask> task165(uint32_t pageIndex, uint32_t pageSize, qvMarketplaceItem* results);
  // Crushes items.
  qvReference<qvRemoteTask> task199(const char* text, qvMarketplaceCrushLine* lines, uint32_t count,
                                    qvTaskResult* result);

  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};

class qvCommerceService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvCommerceService(qvRemoteTaskManager* manager, const char* contextName);

  // Reports the loot earned in the session.
  qvReference<qvRemoteTask> task3(qvLootCodeEntry* entries, uint16_t count, qvSessionIdBlob& session);
  // JSON actions; the server answers each by a push.
  qvReference<qvRemoteTask> task4(qvCommerceJsonAction* const* actions, uint16_t count);

  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
