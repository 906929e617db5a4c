#pragma once
// Four small lobby services over the remote task manager: global counters (23), the client's
// location (27), the server clock, user names and the text check (12), and the key/value list
// of match data (52).

#include <cstdint>

#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;
class qvKeyValuePair;
class qvCheckedUInt32;
class qvUInt32Result;

constexpr uint32_t QV_LOCATION_COUNTRY = 3;
constexpr uint32_t QV_LOCATION_PLACE = 65;
constexpr uint32_t QV_LOCATION_THIRD_NAME = 129;
constexpr uint32_t QV_LOCATION_SHORT_CODE = 9;
constexpr uint32_t QV_USER_NAME_SIZE = 64;

class qvCounterValue : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint32_t counterId = 0;
  int64_t value = 0;
};

class qvLocationInfo : public qvTaskResult {
 public:
  // A field that fails to read leaves the ones before it and a value of 0.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // Cylindrical equal-area projection of the position about the standard parallel (degrees).
  void project(float standardParallel, float& x, float& y) const;

  char countryCode[QV_LOCATION_COUNTRY] = {};
  char firstPlace[QV_LOCATION_PLACE] = {};
  char secondPlace[QV_LOCATION_PLACE] = {};
  char thirdName[QV_LOCATION_THIRD_NAME] = {};
  float latitude = 0;
  float longitude = 0;
  uint32_t value = 0;
  char shortCode[QV_LOCATION_SHORT_CODE] = {};
};

class qvUserIdName : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t userId = 0;
  char name[QV_USER_NAME_SIZE] = {};
};

class qvService23 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService23(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // Adds each record's value to its counter.
  qvReference<qvRemoteTask> task1(qvCounterValue* counters, uint32_t count);
  // Reads the totals of the records' counters into the same records.
  qvReference<qvRemoteTask> task2(qvCounterValue* counters, uint32_t count);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService27 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService27(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // The connected client's location.
  qvReference<qvRemoteTask> task2(qvLocationInfo* result);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService12Interface {
 public:
  virtual ~qvService12Interface() = default;
};

class qvService12 : public qvService12Interface {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService12(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // A text of length bytes (its terminator counted) checked; the value is 0 when accepted.
  qvReference<qvRemoteTask> task1(const char* text, uint32_t length, qvCheckedUInt32* result);
  // The server time in seconds.
  qvReference<qvRemoteTask> task6(qvUInt32Result* result);
  // The names of count users.
  qvReference<qvRemoteTask> task9(const uint64_t* userIds, uint32_t count, qvUserIdName* results);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService52 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService52(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // The set pairs of the list, after a value and a 64-bit id.
  qvReference<qvRemoteTask> task2(uint32_t value, uint64_t id, const qvKeyValuePair* pairs, uint32_t count);

 private:
  qvRemoteTaskManager* m_manager;
};
