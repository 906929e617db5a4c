#include "online/peer/qv_message_association.h"

#include <cmath>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"

static uint32_t FreshTag() {
  return qvRandomSource::getUInt32(Online_GetRandomSource());
}

qvMessageAssociation::qvMessageAssociation(qvAddrHandleTable* handles, bool keepLate)
    : m_handles(handles), m_keepLate(keepLate ? 1 : 0) {
  reset();
}

qvMessageAssociation::~qvMessageAssociation() {
  destroyWindows();
  clearControl();
}

void qvMessageAssociation::destroyWindows() {
  delete m_receiveWindow;
  m_receiveWindow = nullptr;
  delete m_sendWindow;
  m_sendWindow = nullptr;
}

void qvMessageAssociation::clearControl() {
  for (uint32_t i = 0; i < QV_MSG_MAX_CONTROL_CHUNKS; i++) m_control[i].chunk.reset();
  m_controlFirst = 0;
  m_controlCount = 0;
}

void qvMessageAssociation::reset() {
  destroyWindows();
  clearControl();
  m_unreliableReceive.reset();
  m_unreliableSend.reset();
  m_heartbeat.start();
  m_silence.start();
  m_initSends = m_cookieSends = m_shutdownSends = 0;
  m_localTag = FreshTag();
  m_peerTag = 0;
  m_srtt = 0.0f;
  m_rttvar = 0.0f;
}

bool qvMessageAssociation::queueControl(const qvMsgChunkRef& chunk, bool sendAlone) {
  if (m_controlCount == QV_MSG_MAX_CONTROL_CHUNKS) {
    qvLogMessage("QV_MSG_MAX_CONTROL_CHUNKS reached");
    return false;
  }
  qvMsgControlEntry& e = m_control[(m_controlFirst + m_controlCount) % QV_MSG_MAX_CONTROL_CHUNKS];
  e.chunk = chunk;
  e.sendAlone = sendAlone ? 1 : 0;
  m_controlCount++;
  return true;
}

bool qvMessageAssociation::takePeerAddress() {
  if (!m_handles) return false;
  qvReference<qvPeerAddress> peer;
  qvSessionKeyId keyId;
  if (qvAddrHandle::getEndpointParts(m_handle, peer, keyId)) m_peerAddress = peer;
  return true;
}

uint32_t qvMessageAssociation::getStatus() const {
  switch (m_state) {
    case QV_MSG_STATE_CLOSED: return QV_SOCKET_DISCONNECTED;
    case QV_MSG_STATE_INIT_SENT:
    case QV_MSG_STATE_COOKIE_SENT: return QV_SOCKET_CONNECTING;
    case QV_MSG_STATE_ESTABLISHED: return QV_SOCKET_CONNECTED;
    default: return QV_SOCKET_DISCONNECTING;
  }
}

bool qvMessageAssociation::connect() {
  if (m_state != QV_MSG_STATE_CLOSED) return false;
  qvRoutedSocket::connect();
  sendInit();
  m_state = QV_MSG_STATE_INIT_SENT;
  return true;
}

void qvMessageAssociation::close() {
  if (m_state == QV_MSG_STATE_INIT_SENT || m_state == QV_MSG_STATE_COOKIE_SENT) {
    abort();
  } else if (m_state == QV_MSG_STATE_ESTABLISHED) {
    m_state = QV_MSG_STATE_SHUTDOWN_PENDING;
    m_shutdownGuard.start();
  }
}

void qvMessageAssociation::abort() {
  const uint32_t left = m_state;
  m_state = QV_MSG_STATE_CLOSED;
  // A closed association resends nothing, and one that opens again starts its timers anew.
  m_shutdownGuard.reset();
  m_initTimer.reset();
  m_cookieTimer.reset();
  m_shutdownTimer.reset();
  if (left == QV_MSG_STATE_INIT_SENT || left == QV_MSG_STATE_COOKIE_SENT) {
    notifyConnectResult(false);
  } else if (left != QV_MSG_STATE_CLOSED) {
    notifyDisconnected();
  }
}

bool qvMessageAssociation::send(const qvMessageRef& message, bool reliable) {
  if (m_state != QV_MSG_STATE_ESTABLISHED || !message || message->getByteCount() >= QV_MSG_MAX_MESSAGE_BYTES) {
    return false;
  }
  qvMsgDataChunkRef chunk = new qvMsgDataChunk(message, !reliable);
  // A chunk larger than an empty packet could never leave, and would hold up every message
  // queued behind it.
  if (chunk->getSize() > QV_MSG_MAX_CHUNK_SIZE) return false;
  if (!reliable) {
    m_unreliableSend.enqueue(chunk);
    return true;
  }
  if (!m_sendWindow) m_sendWindow = new qvMsgSendWindow();
  return m_sendWindow->enqueue(chunk);
}

bool qvMessageAssociation::receiveMessage(qvMessageRef& out) {
  qvMsgDataChunkRef chunk;
  if ((m_receiveWindow && m_receiveWindow->popNext(chunk)) || m_unreliableReceive.takeReady(chunk)) {
    out = chunk->getMessage();
    return true;
  }
  return false;
}

bool qvMessageAssociation::receiveLateMessage(qvMessageRef& out) {
  qvMsgDataChunkRef chunk;
  if (!m_unreliableReceive.takeLate(chunk)) return false;
  out = chunk->getMessage();
  return true;
}

uint32_t qvMessageAssociation::producePacket(uint8_t* buffer, uint32_t capacity) {
  qvMsgPacket packet(m_peerTag, capacity);
  if (m_shutdownGuard.getElapsedSeconds() > QV_MSG_SHUTDOWN_GUARD_SECONDS) {
    abort();
    return 0;
  }
  if (m_controlCount == 0) {
    bool sent = true;
    if (m_initTimer.getElapsedSeconds() > QV_MSG_RESEND_SECONDS) {
      sent = sendInit();
    } else if (m_cookieTimer.getElapsedSeconds() > QV_MSG_RESEND_SECONDS) {
      sent = sendCookieEcho(m_initAck);
    } else if (m_shutdownTimer.getElapsedSeconds() > QV_MSG_RESEND_SECONDS) {
      if (m_state == QV_MSG_STATE_SHUTDOWN_SENT) sent = sendShutdown();
      if (m_state == QV_MSG_STATE_SHUTDOWN_RECEIVED || m_state == QV_MSG_STATE_SHUTDOWN_ACK_SENT) {
        sent = sendShutdownAck();
      }
    }
    if (!sent) abort();
  }
  while (m_controlCount) {
    qvMsgControlEntry& e = m_control[m_controlFirst];
    if (e.sendAlone) {
      // What already moved goes back to the end of the queue, in its order.
      qvMsgChunkRef moved;
      while (packet.popChunk(moved)) queueControl(moved, false);
      qvMsgChunkRef chunk = e.chunk;
      e.chunk.reset();
      m_controlFirst = (m_controlFirst + 1) % QV_MSG_MAX_CONTROL_CHUNKS;
      m_controlCount--;
      const uint32_t tag = static_cast<qvMsgInitAckChunk*>(chunk.get())->getAnsweredTag();
      qvMsgPacket alone(tag, capacity);
      if (!alone.addChunk(chunk)) return 0;
      return alone.write(buffer, capacity);
    }
    if (!packet.addChunk(e.chunk)) break;
    e.chunk.reset();
    m_controlFirst = (m_controlFirst + 1) % QV_MSG_MAX_CONTROL_CHUNKS;
    m_controlCount--;
  }
  if (m_state >= QV_MSG_STATE_ESTABLISHED && m_state <= QV_MSG_STATE_SHUTDOWN_RECEIVED) {
    if (m_silence.getElapsedSeconds() > QV_MSG_SILENCE_SECONDS) {
      abort();
    } else {
      if (m_receiveWindow) m_receiveWindow->attachSack(packet);
      if (m_sendWindow) m_sendWindow->transmit(packet);
      m_unreliableSend.flush(packet);
    }
  }
  if (packet.isEmpty()) {
    if (m_state == QV_MSG_STATE_SHUTDOWN_PENDING && nothingUnacknowledged()) {
      if (sendShutdown()) {
        m_state = QV_MSG_STATE_SHUTDOWN_SENT;
      } else {
        abort();
      }
    } else if (m_state == QV_MSG_STATE_SHUTDOWN_RECEIVED && nothingUnacknowledged()) {
      if (sendShutdownAck()) {
        m_state = QV_MSG_STATE_SHUTDOWN_ACK_SENT;
      } else {
        abort();
      }
    } else if (m_state == QV_MSG_STATE_ESTABLISHED && m_heartbeat.getElapsedSeconds() > QV_MSG_HEARTBEAT_SECONDS) {
      packet.addChunk(new qvMsgHeartbeatChunk());
    }
  }
  if (packet.isEmpty()) return 0;
  const uint32_t size = packet.write(buffer, capacity);
  m_heartbeat.start();
  return size;
}

bool qvMessageAssociation::receivePacket(const uint8_t* data, uint32_t size) {
  if (m_shutdownGuard.getElapsedSeconds() > QV_MSG_SHUTDOWN_GUARD_SECONDS) {
    abort();
    return false;
  }
  if (size == 0) return false;
  qvMsgPacket packet;
  bool result = false;
  bool dataSeen = false;
  if (packet.parse(data, size)) {
    qvMsgChunkRef chunk;
    bool haveChunk = packet.popChunk(chunk);
    if (haveChunk && chunk->getType() != QV_MSG_CHUNK_DATA) {
      bool handled = true;
      switch (chunk->getType()) {
        case QV_MSG_CHUNK_INIT: result = handleInit(*static_cast<qvMsgInitChunk*>(chunk.get())); break;
        case QV_MSG_CHUNK_INIT_ACK:
          result = handleInitAck(qvReference<qvMsgInitAckChunk>(static_cast<qvMsgInitAckChunk*>(chunk.get())),
                                 packet.getTag());
          break;
        case QV_MSG_CHUNK_COOKIE_ECHO:
          result = handleCookieEcho(*static_cast<qvMsgCookieEchoChunk*>(chunk.get()));
          break;
        case QV_MSG_CHUNK_COOKIE_ACK: result = handleCookieAck(packet.getTag()); break;
        default: handled = false; break;
      }
      // An accepted handshake chunk is consumed; any other first chunk is seen again below.
      if (handled && result) haveChunk = packet.popChunk(chunk);
    }
    if (packet.getTag() == m_localTag) {
      for (; haveChunk; haveChunk = packet.popChunk(chunk)) {
        switch (chunk->getType()) {
          case QV_MSG_CHUNK_DATA: {
            qvMsgDataChunkRef d(static_cast<qvMsgDataChunk*>(chunk.get()));
            result = handleData(d);
            if (result) dataSeen = true;
            break;
          }
          case QV_MSG_CHUNK_SACK: result = handleSack(*static_cast<qvMsgSackChunk*>(chunk.get())); break;
          case QV_MSG_CHUNK_HEARTBEAT: result = handleHeartbeat(); break;
          case QV_MSG_CHUNK_HEARTBEAT_ACK: result = handleHeartbeatAck(); break;
          case QV_MSG_CHUNK_SHUTDOWN: result = handleShutdown(); break;
          case QV_MSG_CHUNK_SHUTDOWN_ACK: result = handleShutdownAck(); break;
          case QV_MSG_CHUNK_SHUTDOWN_COMPLETE: result = handleShutdownComplete(); break;
          default: break;
        }
      }
    }
  }
  if (result) m_silence.start();
  if (m_state == QV_MSG_STATE_SHUTDOWN_SENT && dataSeen && !sendShutdown()) abort();
  return result;
}

bool qvMessageAssociation::handleInit(const qvMsgInitChunk& chunk) {
  if (!takePeerAddress()) return false;
  if (chunk.getInitiateTag() == 0) return false;
  return sendInitAck(chunk);
}

bool qvMessageAssociation::sendInitAck(const qvMsgInitChunk& init) {
  uint32_t offered = m_localTag, localTie = 0, peerTie = 0;
  switch (m_state) {
    case QV_MSG_STATE_CLOSED:
    case QV_MSG_STATE_SHUTDOWN_ACK_SENT: m_peerTag = init.getInitiateTag(); break;
    case QV_MSG_STATE_INIT_SENT: break;
    case QV_MSG_STATE_COOKIE_SENT:
      localTie = m_localTag;
      peerTie = m_peerTag;
      break;
    default:
      offered = FreshTag();
      localTie = m_localTag;
      peerTie = m_peerTag;
      break;
  }
  qvReference<qvMsgStateCookie> cookie = new qvMsgStateCookie(offered, init.getInitiateTag(), localTie, peerTie);
  return queueControl(new qvMsgInitAckChunk(offered, cookie, init.getInitiateTag()), true);
}

bool qvMessageAssociation::handleInitAck(const qvReference<qvMsgInitAckChunk>& chunk, uint32_t packetTag) {
  if (m_state != QV_MSG_STATE_INIT_SENT || packetTag != m_localTag) return false;
  m_peerTag = chunk->getInitiateTag();
  if (m_peerTag == 0) return false;
  if (!sendCookieEcho(chunk)) return false;
  m_initTimer.reset();
  m_state = QV_MSG_STATE_COOKIE_SENT;
  return true;
}

bool qvMessageAssociation::handleCookieAck(uint32_t packetTag) {
  if (m_state != QV_MSG_STATE_COOKIE_SENT || packetTag != m_localTag) return false;
  m_state = QV_MSG_STATE_ESTABLISHED;
  notifyConnectResult(true);
  m_cookieTimer.reset();
  return true;
}

bool qvMessageAssociation::handleCookieEcho(const qvMsgCookieEchoChunk& chunk) {
  const qvMsgStateCookie* cookie = chunk.getCookie().get();
  if (!cookie) return false;
  const uint32_t t = cookie->getTag(), p = cookie->getPeerTag();
  if (m_state == QV_MSG_STATE_CLOSED) {
    if (!takePeerAddress()) return false;
    m_localTag = t;
    m_peerTag = p;
    sendCookieAck();
    m_state = QV_MSG_STATE_ESTABLISHED;
    notifyConnectResult(true);
    return true;
  }
  if (m_localTag != t && m_peerTag != p && m_localTag == cookie->getLocalTieTag() &&
      m_peerTag == cookie->getPeerTieTag()) {
    reset();
    sendCookieAck();
    if (!takePeerAddress()) return false;
    m_localTag = t;
    m_peerTag = p;
    m_state = QV_MSG_STATE_ESTABLISHED;
    notifyRestarted();
    return true;
  }
  if (m_localTag == t) {
    const bool was = m_state == QV_MSG_STATE_ESTABLISHED;
    m_state = QV_MSG_STATE_ESTABLISHED;
    if (!was) notifyConnectResult(true);
    m_peerTag = p;
    m_initTimer.reset();
    m_cookieTimer.reset();
    sendCookieAck();
    return true;
  }
  return m_peerTag != p;
}

bool qvMessageAssociation::handleData(const qvMsgDataChunkRef& chunk) {
  if (chunk->isUnreliable()) return m_unreliableReceive.receive(chunk, m_keepLate != 0);
  if (!m_receiveWindow) m_receiveWindow = new qvMsgReceiveWindow();
  return m_receiveWindow->receive(chunk);
}

void qvMessageAssociation::takeRttSample(float r) {
  if (r <= 0.0f) return;
  if (m_srtt == 0.0f && m_rttvar == 0.0f) {
    m_srtt = r;
    m_rttvar = r * 0.5f;
  } else {
    m_rttvar = 0.75f * m_rttvar + 0.25f * std::fabs(m_srtt - r);
    m_srtt = 0.875f * m_srtt + 0.125f * r;
  }
  if (m_rttvar == 0.0f) m_rttvar = 100.0f;
  float rto = m_srtt + 2.0f * m_rttvar;
  if (rto < QV_MSG_MIN_RTO) rto = QV_MSG_MIN_RTO;
  if (rto > QV_MSG_MAX_TIMEOUT) rto = QV_MSG_MAX_TIMEOUT;
  if (m_sendWindow) m_sendWindow->setRetransmitTimeout(rto);
}

bool qvMessageAssociation::handleSack(const qvMsgSackChunk& chunk) {
  if (!m_sendWindow) return false;
  float r = 0.0f;
  if (!m_sendWindow->processSack(chunk, r)) {
    close();
    return false;
  }
  takeRttSample(r);
  return true;
}

bool qvMessageAssociation::handleHeartbeat() {
  m_silence.start();
  answerHeartbeat();
  return true;
}

bool qvMessageAssociation::answerHeartbeat() {
  if (m_controlCount != 0 || !nothingUnacknowledged()) return false;
  return queueControl(new qvMsgHeartbeatAckChunk(), false);
}

bool qvMessageAssociation::handleHeartbeatAck() {
  m_silence.start();
  return true;
}

bool qvMessageAssociation::handleShutdown() {
  if (m_state == QV_MSG_STATE_ESTABLISHED) {
    m_state = QV_MSG_STATE_SHUTDOWN_RECEIVED;
    m_shutdownGuard.start();
  } else if (m_state == QV_MSG_STATE_SHUTDOWN_SENT) {
    m_state = QV_MSG_STATE_SHUTDOWN_RECEIVED;
    if (sendShutdownAck()) m_shutdownGuard.start();
  }
  return true;
}

bool qvMessageAssociation::handleShutdownAck() {
  if (m_state != QV_MSG_STATE_SHUTDOWN_SENT && m_state != QV_MSG_STATE_SHUTDOWN_ACK_SENT) return false;
  sendShutdownComplete();
  abort();
  m_shutdownTimer.reset();
  return true;
}

bool qvMessageAssociation::handleShutdownComplete() {
  if (m_state != QV_MSG_STATE_SHUTDOWN_ACK_SENT) return false;
  m_shutdownTimer.reset();
  abort();
  return true;
}

bool qvMessageAssociation::sendInit() {
  if (m_initSends == QV_MSG_MAX_SENDS) return false;
  m_initSends++;
  m_initTimer.start();
  queueControl(new qvMsgInitChunk(m_localTag), false);
  return m_state == QV_MSG_STATE_CLOSED || m_state == QV_MSG_STATE_INIT_SENT;
}

bool qvMessageAssociation::sendCookieEcho(const qvReference<qvMsgInitAckChunk>& initAck) {
  m_initAck = initAck;
  if (m_cookieSends == QV_MSG_MAX_SENDS) return false;
  m_cookieSends++;
  if (m_initAck && m_initAck->getCookieBytes()) {
    m_cookieTimer.start();
    queueControl(new qvMsgCookieEchoChunk(m_initAck->getCookieBytes()), false);
  }
  return true;
}

bool qvMessageAssociation::sendCookieAck() {
  return queueControl(new qvMsgCookieAckChunk(), false);
}

bool qvMessageAssociation::sendShutdownComplete() {
  return queueControl(new qvMsgShutdownCompleteChunk(), false);
}

bool qvMessageAssociation::sendShutdown() {
  if (m_shutdownSends == QV_MSG_MAX_SENDS) return false;
  m_shutdownSends++;
  m_shutdownTimer.start();
  return queueControl(new qvMsgShutdownChunk(), false);
}

bool qvMessageAssociation::sendShutdownAck() {
  if (m_shutdownSends == QV_MSG_MAX_SENDS) return false;
  m_shutdownSends++;
  m_shutdownTimer.start();
  return queueControl(new qvMsgShutdownAckChunk(), false);
}
