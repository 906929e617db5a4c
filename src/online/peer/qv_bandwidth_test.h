#pragma once
// The throughput measurement against a bandwidth-test server: a slot asked of the lobby
// service (raw service 18, task 1), a paced burst of UDP probes to the server, optionally the
// server's burst back, and a report whose reply carries the server's count of what arrived.

#include <cstdint>

#include "online/services/foundation/qv_platform.h"
#include "online/services/qv_remote_task.h"

class qvLobbyService;

constexpr uint8_t QV_BANDWIDTH_SERVICE = 18;
constexpr uint8_t QV_BANDWIDTH_TASK = 1;
constexpr uint32_t QV_BANDWIDTH_START_SIZE = 16;
constexpr uint32_t QV_BANDWIDTH_REPORT_SIZE = 21;
constexpr uint32_t QV_BANDWIDTH_START_REPLY_SIZE = 43;
constexpr uint32_t QV_BANDWIDTH_PROBE_HEADER = 12;  // sequence number and token
constexpr uint32_t QV_BANDWIDTH_TOKEN_SIZE = 8;
// A probe never exceeds one datagram.
constexpr uint32_t QV_BANDWIDTH_MAX_PROBE = 65507;

// Errors besides the server's own codes.
constexpr uint32_t QV_BANDWIDTH_OK = 0;
constexpr uint32_t QV_BANDWIDTH_NOT_SENT = 3;
constexpr uint32_t QV_BANDWIDTH_TASK_FAILED = 4;
constexpr uint32_t QV_BANDWIDTH_REFUSED = 5;
constexpr uint32_t QV_BANDWIDTH_INIT_REFUSED = 1813;

enum qvBandwidthState : uint32_t {
  QV_BANDWIDTH_IDLE = 0,
  QV_BANDWIDTH_STARTING = 1,
  QV_BANDWIDTH_WAITING = 2,
  QV_BANDWIDTH_SENDING = 3,
  QV_BANDWIDTH_AWAITING_RETURN = 4,
  QV_BANDWIDTH_RECEIVING = 5,
  QV_BANDWIDTH_REPORTING = 6,
  QV_BANDWIDTH_FINISHED = 7,
};

// One direction's count: bytes (8 more than each payload), milliseconds from the first to the
// latest probe, the average, lowest and highest sequence number received.
struct qvBandwidthStats {
  uint32_t bytes = 0;
  uint32_t milliseconds = 1;
  uint32_t averageSequence = 0;
  uint32_t lowestSequence = 0;
  uint32_t highestSequence = 0;

  void reset() {
    bytes = 0;
    milliseconds = 1;
    lowestSequence = 0;
  }
  // Kilobits (of 1024 bits) per second; 0 milliseconds count as 1.
  float getRate() const;
};
static_assert(sizeof(qvBandwidthStats) == 20, "five u32 fields, the report's order");

class qvBandwidthTest {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvBandwidthTest();
  ~qvBandwidthTest();
  qvBandwidthTest(const qvBandwidthTest&) = delete;
  qvBandwidthTest& operator=(const qvBandwidthTest&) = delete;

  bool init(qvLobbyService* service);
  // Mode 0 sends only, 1 sends and then receives the server's burst.
  void start(uint32_t mode);
  void pump();
  void close();
  void reset();

  uint32_t getState() const { return m_state; }
  uint32_t getError() const { return m_error; }
  bool isOpen() const { return m_open != 0; }
  const qvBandwidthStats& getUploadStats() const { return m_upload; }
  const qvBandwidthStats& getDownloadStats() const { return m_download; }

 private:
  void pollTask(bool report);
  void handleStartReply(qvByteBuffer* reply);
  void handleReportReply(qvByteBuffer* reply);
  void beginWait();
  void waitBeforeSending();
  void sendProbes();
  void beginReceive();
  void receiveProbes();
  void sendReport();
  bool startTask(const void* payload, uint32_t length);
  void countProbe(uint32_t sequence, uint32_t size);

  qvUDPSocket m_socket;
  qvReference<qvRemoteTask> m_task;
  uint32_t m_probeSize = 0;
  uint32_t m_probeCount = 0;
  uint32_t m_startDelay = 0;
  uint32_t m_sendDuration = 0;
  uint32_t m_receiveWait = 0;
  uint32_t m_receiveWindow = 0;
  uint32_t m_receiveQuiet = 0;
  uint16_t m_serverPort = 0;
  uint32_t m_serverAddress = 0;  // network byte order
  uint8_t m_token[QV_BANDWIDTH_TOKEN_SIZE] = {};
  qvStopwatch m_phase;
  qvStopwatch m_lastProbe;
  uint8_t* m_probe = nullptr;
  uint32_t m_nextSequence = 0;
  uint32_t m_sequenceSum = 0;
  qvLobbyService* m_service = nullptr;
  uint32_t m_open = 0;
  uint32_t m_state = QV_BANDWIDTH_IDLE;
  qvBandwidthStats m_upload;
  qvBandwidthStats m_download;
  uint32_t m_error = QV_BANDWIDTH_OK;
  uint32_t m_mode = 0;
};
