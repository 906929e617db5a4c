#pragma once
// One host name resolved into at most four IPv4 addresses on a thread of its own; the caller
// polls the state once a frame. A resolution under way cannot be interrupted: cancelling only
// marks it, and stopping waits for the thread.

#include <atomic>
#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"

constexpr uint32_t QV_HOST_LOOKUP_MAX_ADDRESSES = 4;
constexpr float QV_HOST_LOOKUP_DEFAULT_TIMEOUT = 180.0f;
constexpr float QV_HOST_LOOKUP_TIMEOUT_MIN = 1.0f;
constexpr float QV_HOST_LOOKUP_TIMEOUT_MAX = 720.0f;

enum qvHostLookupState : uint32_t {
  QV_HOST_LOOKUP_IDLE = 0,
  QV_HOST_LOOKUP_RUNNING = 1,
  QV_HOST_LOOKUP_RESOLVED = 2,
  QV_HOST_LOOKUP_FAILED = 3,
  QV_HOST_LOOKUP_CANCELLED = 4,
  QV_HOST_LOOKUP_TIMED_OUT = 5,
  QV_HOST_LOOKUP_NO_THREAD = 6,
};

// The blocking resolution a lookup thread runs: fills up to maximum addresses, the count.
using qvHostResolver = uint32_t (*)(const char* name, qvIPAddress* addresses, uint32_t maximum);

class qvHostLookup : public qvRunnable {
 public:
  explicit qvHostLookup(uint32_t threadStackSize = 0);
  ~qvHostLookup() override;
  qvHostLookup(const qvHostLookup&) = delete;
  qvHostLookup& operator=(const qvHostLookup&) = delete;

  // False, changing nothing, unless idle.
  bool start(const char* name, float timeoutSeconds);
  uint32_t run(void* argument) override;
  void checkTimeout();
  void cancel();
  // Waits for the thread, however long the resolution still blocks.
  void stop() override;
  uint32_t getState() const { return m_state.load(); }
  uint32_t getAddressCount() const { return m_addressCount; }
  // The unset placeholder at or beyond the count.
  qvIPAddress getAddress(uint32_t index) const;

  static void defaultTimeout(float* timeout) { *timeout = QV_HOST_LOOKUP_DEFAULT_TIMEOUT; }
  // Only logs a time-out outside 1 to 720 s; the value is still used.
  static void checkTimeoutSetting(float timeout);
  // Tests hold resolutions here; null restores the system's.
  static void setResolverForTest(qvHostResolver resolver);

 private:
  qvStopwatch m_stopwatch;
  std::atomic<uint32_t> m_state{QV_HOST_LOOKUP_IDLE};
  qvThread* m_thread = nullptr;
  float m_timeout = QV_HOST_LOOKUP_DEFAULT_TIMEOUT;
  qvIPAddress m_addresses[QV_HOST_LOOKUP_MAX_ADDRESSES];
  uint32_t m_addressCount = 0;
  uint32_t m_threadStackSize;
};
