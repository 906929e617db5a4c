#pragma once
// One message association with one remote peer over the router's datagrams: a four-way
// opening with verification tags and a state cookie (the answering side keeps nothing until
// its cookie comes back), heartbeats, a three-step shutdown, reliable ordered messages through
// the windows and unreliable newest-only ones through the queues.

#include <cstdint>

#include "online/peer/qv_msg_unreliable.h"
#include "online/peer/qv_msg_window.h"
#include "online/peer/qv_routed_socket.h"
#include "online/services/foundation/qv_platform.h"

// States.
constexpr uint32_t QV_MSG_STATE_CLOSED = 0;
constexpr uint32_t QV_MSG_STATE_INIT_SENT = 1;
constexpr uint32_t QV_MSG_STATE_COOKIE_SENT = 2;
constexpr uint32_t QV_MSG_STATE_ESTABLISHED = 3;
constexpr uint32_t QV_MSG_STATE_SHUTDOWN_PENDING = 4;
constexpr uint32_t QV_MSG_STATE_SHUTDOWN_SENT = 5;
constexpr uint32_t QV_MSG_STATE_SHUTDOWN_RECEIVED = 6;
constexpr uint32_t QV_MSG_STATE_SHUTDOWN_ACK_SENT = 7;

constexpr float QV_MSG_RESEND_SECONDS = 0.5f;
constexpr uint8_t QV_MSG_MAX_SENDS = 5;
constexpr float QV_MSG_SHUTDOWN_GUARD_SECONDS = 5.0f;
constexpr float QV_MSG_SILENCE_SECONDS = 9.0f;
constexpr float QV_MSG_HEARTBEAT_SECONDS = 1.8f;
constexpr float QV_MSG_MIN_RTO = 0.02f;
// Control chunks waiting to leave; one more is refused.
constexpr uint32_t QV_MSG_MAX_CONTROL_CHUNKS = 32;
// The datagrams the router asks for, and the largest DATA chunk that fits an empty one.
constexpr uint32_t QV_MSG_PACKET_CAPACITY = 1264;
constexpr uint32_t QV_MSG_MAX_CHUNK_SIZE = QV_MSG_PACKET_CAPACITY - 2 * QV_MSG_PACKET_HEADER_SIZE;

struct qvMsgControlEntry {
  qvMsgChunkRef chunk;
  uint8_t sendAlone = 0;
};

class qvMessageAssociation : public qvRoutedSocket {
 public:
  qvMessageAssociation(qvAddrHandleTable* handles, bool keepLate);
  ~qvMessageAssociation() override;

  bool receivePacket(const uint8_t* data, uint32_t size) override;
  bool send(const qvMessageRef& message, bool reliable) override;
  bool receiveMessage(qvMessageRef& out) override;
  bool receiveLateMessage(qvMessageRef& out) override;
  uint32_t getStatus() const override;
  bool connect() override;
  void close() override;
  void abort() override;
  uint32_t producePacket(uint8_t* buffer, uint32_t capacity) override;

  uint32_t getState() const { return m_state; }
  uint32_t getLocalTag() const { return m_localTag; }
  uint32_t getPeerTag() const { return m_peerTag; }
  float getSmoothedRtt() const { return m_srtt; }
  float getRttVariation() const { return m_rttvar; }
  const qvMsgSendWindow* getSendWindow() const { return m_sendWindow; }
  uint32_t getControlCount() const { return m_controlCount; }
  uint32_t getUnreliableQueued() const { return m_unreliableSend.getCount(); }
  uint32_t getReadyCount() const { return m_unreliableReceive.getReadyCount(); }
  uint32_t getLateCount() const { return m_unreliableReceive.getLateCount(); }
  // The round-trip estimate taking one sample.
  void takeRttSample(float sample);

 private:
  void reset();
  bool handleInit(const qvMsgInitChunk& chunk);
  bool handleInitAck(const qvReference<qvMsgInitAckChunk>& chunk, uint32_t packetTag);
  bool handleCookieEcho(const qvMsgCookieEchoChunk& chunk);
  bool handleCookieAck(uint32_t packetTag);
  bool handleData(const qvMsgDataChunkRef& chunk);
  bool handleSack(const qvMsgSackChunk& chunk);
  bool handleHeartbeat();
  bool handleHeartbeatAck();
  bool handleShutdown();
  bool handleShutdownAck();
  bool handleShutdownComplete();
  bool sendInit();
  bool sendInitAck(const qvMsgInitChunk& init);
  bool sendCookieEcho(const qvReference<qvMsgInitAckChunk>& initAck);
  bool sendCookieAck();
  bool sendShutdown();
  bool sendShutdownAck();
  bool sendShutdownComplete();
  bool answerHeartbeat();

  bool queueControl(const qvMsgChunkRef& chunk, bool sendAlone);
  void clearControl();
  bool takePeerAddress();
  bool nothingUnacknowledged() const { return !m_sendWindow || m_sendWindow->allAcknowledged(); }
  void destroyWindows();

  qvMsgSendWindow* m_sendWindow = nullptr;
  qvMsgReceiveWindow* m_receiveWindow = nullptr;
  qvMsgUnreliableSendQueue m_unreliableSend;
  qvMsgUnreliableReceiveQueue m_unreliableReceive;
  qvMsgControlEntry m_control[QV_MSG_MAX_CONTROL_CHUNKS];
  uint32_t m_controlFirst = 0;
  uint32_t m_controlCount = 0;
  qvStopwatch m_heartbeat;
  qvStopwatch m_silence;
  uint32_t m_state = QV_MSG_STATE_CLOSED;
  uint32_t m_localTag = 0;
  uint32_t m_peerTag = 0;
  qvStopwatch m_initTimer;
  uint8_t m_initSends = 0;
  qvStopwatch m_cookieTimer;
  uint8_t m_cookieSends = 0;
  qvStopwatch m_shutdownTimer;
  uint8_t m_shutdownSends = 0;
  qvStopwatch m_shutdownGuard;
  qvReference<qvMsgInitAckChunk> m_initAck;
  float m_srtt = 0.0f;
  float m_rttvar = 0.0f;
  qvAddrHandleTable* m_handles;
  uint8_t m_keepLate;
};
using qvMessageAssociationRef = qvReference<qvMessageAssociation>;
