#pragma once
// The matchmaking service (138): game sessions registered, updated, removed and searched with
// the game's query blocks, and the per-user values of the skill module.

#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_session_key.h"
#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_MATCHMAKING_NAME_SIZE = 16;
constexpr uint32_t QV_HOST_ADDRESS_SIZE = 255;
constexpr uint32_t QV_QUERY_SKILL_BUCKETS = 4;
constexpr uint32_t QV_QUERY_DATA_CENTERS = 64;

// A game session as registered and as found.
class qvMatchMakingInfo : public qvTaskResult, public qvSerializable {
 public:
  // Host address (cut to its room, the length kept), session id, the three values.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // Host address, key, second value: the server assigns the rest.
  bool serialize(qvByteBuffer& buffer) override;

  // With an address its 37-byte form; with none an empty field.
  void setHostAddress(qvReference<qvPeerAddress> address);
  // Only a field of exactly the 37-byte form gives an address; otherwise out stays empty.
  void getHostAddress(qvReference<qvPeerAddress>& out) const;

  qvSessionKeyId sessionId;
  uint8_t hostAddress[QV_HOST_ADDRESS_SIZE] = {};
  uint32_t hostAddressLength = 0;
  uint32_t key = 0;
  uint32_t secondValue = 0;
  uint32_t thirdValue = 0;
};

class qvSessionIdBlob : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  qvSessionKeyId sessionId;
};

// A query block: the base sends nothing.
class qvSessionParams : public qvSerializable {
 public:
  bool serialize(qvByteBuffer&) override { return true; }
  virtual uint32_t sizeOf() { return sizeof(*this); }
};

// The ids the search tasks send beside the block.
class MatchMaking_Query : public qvSessionParams {
 public:
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t queryId = QV_UINT32_UNSET;
  uint32_t secondValue = QV_UINT32_UNSET;

 protected:
  // By the query id: the set buckets as an Int32 array (5 to 7), the first as Int32 (8 to 13)
  // or as UInt32 (any other).
  bool writeSkillBuckets(qvByteBuffer& buffer, const int32_t* buckets) const;
  // The set data centres as a UInt32 array.
  static bool writeDataCenters(qvByteBuffer& buffer, const uint32_t* centers);
  // Query ids 10 to 13 carry the skill range.
  bool writesSkillRange() const { return queryId >= 10 && queryId <= 13; }
};

class MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query : public MatchMaking_Query {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  int32_t playlistId = QV_INT32_UNSET;
  int32_t playlistVersion = QV_INT32_UNSET;
  int32_t netCodeVersion = QV_INT32_UNSET;
  int32_t mapPackFlags = QV_INT32_UNSET;
  int32_t slotsNeeded = QV_INT32_UNSET;
  int32_t skillBuckets[QV_QUERY_SKILL_BUCKETS] = {QV_INT32_UNSET, QV_INT32_UNSET, QV_INT32_UNSET, QV_INT32_UNSET};
  float countryCodeWeight = 0;
  uint32_t countryCode = QV_UINT32_UNSET;
  uint32_t asn = QV_UINT32_UNSET;
  float asnWeight = 0;
  float latitude = 0;
  float longitude = 0;
  float latLongWeight = 0;
  uint32_t furtherValues[2] = {QV_UINT32_UNSET, QV_UINT32_UNSET};
  int32_t skillMin = QV_INT32_UNSET;
  int32_t skillMax = QV_INT32_UNSET;
};

class MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query : public MatchMaking_Query {
 public:
  MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query();
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  int32_t playlistId = QV_INT32_UNSET;
  int32_t playlistVersion = QV_INT32_UNSET;
  int32_t netCodeVersion = QV_INT32_UNSET;
  int32_t mapPackFlags = QV_INT32_UNSET;
  int32_t slotsNeeded = QV_INT32_UNSET;
  int32_t skillBuckets[QV_QUERY_SKILL_BUCKETS] = {QV_INT32_UNSET, QV_INT32_UNSET, QV_INT32_UNSET, QV_INT32_UNSET};
  uint32_t dataCenters[QV_QUERY_DATA_CENTERS];
  float countryCodeWeight = 0;
  uint32_t countryCode = QV_UINT32_UNSET;
  float latitude = 0;
  float longitude = 0;
  float latLongWeight = 0;
  uint32_t furtherValue = QV_UINT32_UNSET;
  int32_t skillMin = QV_INT32_UNSET;
  int32_t skillMax = QV_INT32_UNSET;
};

class MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query : public MatchMaking_Query {
 public:
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query();
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  int32_t firstValue = QV_INT32_UNSET;
  int32_t netCodeVersion = QV_INT32_UNSET;
  int32_t mapPackFlags = QV_INT32_UNSET;
  uint32_t dataCenters[QV_QUERY_DATA_CENTERS];
};

class qvUserInt64Value : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint64_t userId = 0;
  int64_t value = 0;
};

class qvUserFloatValue : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint64_t userId = 0;
  float value = 0;
};

class qvMatchmakingService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The name is cut to 15 characters; null is the empty name.
  qvMatchmakingService(qvRemoteTaskManager* manager, const char* name);

  // Registers a session; its id comes back.
  qvReference<qvRemoteTask> task1(qvMatchMakingInfo& session, qvSessionIdBlob* result);
  qvReference<qvRemoteTask> task2(qvSessionIdBlob& id, qvMatchMakingInfo& session);
  qvReference<qvRemoteTask> task3(qvSessionIdBlob& id);
  // Up to maximum sessions of the query.
  qvReference<qvRemoteTask> task5(uint32_t queryId, uint32_t maximum, qvSessionParams& block,
                                  qvMatchMakingInfo* results);
  qvReference<qvRemoteTask> task16(uint32_t queryId, uint32_t secondValue, uint32_t maximum, qvSessionParams& block,
                                   qvMatchMakingInfo* results);
  // The values of count users; no count goes out.
  qvReference<qvRemoteTask> task10(uint32_t key, const uint64_t* userIds, uint32_t count, qvUserFloatValue* results);
  // Reports count values, from the array or, without one, from the pointers (none null).
  qvReference<qvRemoteTask> task18(uint32_t key, qvUserInt64Value* values, qvUserInt64Value* const* pointers,
                                   uint32_t count, qvUserFloatValue* results);
  // A search as the game makes it: with the query's second value task 16, without it task 5.
  qvReference<qvRemoteTask> search(MatchMaking_Query& query, uint32_t maximum, qvMatchMakingInfo* results);

  const char* getContextName() const { return m_name; }

 private:
  qvRemoteTaskManager* m_manager;
  char m_name[QV_MATCHMAKING_NAME_SIZE] = {};
};
