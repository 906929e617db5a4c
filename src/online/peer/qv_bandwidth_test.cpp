#include "online/peer/qv_bandwidth_test.h"

#include <cstring>
#include <new>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"

namespace {

// Little-endian fields of a raw reply, every read bounded by what arrived.
struct ReplyReader {
  const uint8_t* data;
  uint32_t size;
  uint32_t offset = 0;
  bool read(void* out, uint32_t count) {
    if (count > size - offset) return false;
    std::memcpy(out, data + offset, count);
    offset += count;
    return true;
  }
  bool u8(uint8_t* v) { return read(v, 1); }
  bool u16(uint16_t* v) {
    uint8_t b[2];
    if (!read(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool u32(uint32_t* v) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
};

ReplyReader ReaderOf(qvByteBuffer* reply) {
  const uint8_t* at = reply->getReadPointer();
  const uint32_t consumed = static_cast<uint32_t>(at - reply->getData());
  return ReplyReader{at, reply->getDataSize() > consumed ? reply->getDataSize() - consumed : 0};
}

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The result byte: true for success; an error result's code goes to the error.
bool ReadSuccess(ReplyReader* r, uint32_t* error) {
  uint8_t result = 0;
  if (!r->u8(&result)) return false;
  uint16_t code = 0;
  if (result == 1 && r->u16(&code)) *error = code;
  return result == 0;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

float qvBandwidthStats::getRate() const {
  const float seconds = static_cast<float>(milliseconds ? milliseconds : 1) / 1000.0f;
  return static_cast<float>(bytes) * 8.0f / seconds * (1.0f / 1024.0f);
}

qvBandwidthTest::qvBandwidthTest() {
  m_upload.reset();
  m_download.reset();
}

qvBandwidthTest::~qvBandwidthTest() {
  reset();
  close();
}

bool qvBandwidthTest::init(qvLobbyService* service) {
  m_error = QV_BANDWIDTH_INIT_REFUSED;
  if (m_open) {
    qvLogMessage("bandwidth test: already open");
    return false;
  }
  if (!m_socket.createIPv4(false, false)) return false;
  m_error = QV_BANDWIDTH_OK;
  m_open = 1;
  m_service = service;
  return true;
}

void qvBandwidthTest::close() {
  if (!m_open) return;
  if (!m_socket.close()) qvLogMessage("bandwidth test: the socket did not close");
  m_open = 0;
}

void qvBandwidthTest::reset() {
  m_task = nullptr;
  delete[] m_probe;
  m_probe = nullptr;
  m_error = QV_BANDWIDTH_OK;
  m_state = QV_BANDWIDTH_IDLE;
}

bool qvBandwidthTest::startTask(const void* payload, uint32_t length) {
  qvRemoteTaskManager* manager = m_service ? m_service->getTaskManager() : nullptr;
  if (!manager) return false;
  m_error = manager->startRawTask(m_task, QV_BANDWIDTH_SERVICE, QV_BANDWIDTH_TASK, payload, length);
  return true;
}

void qvBandwidthTest::start(uint32_t mode) {
  m_error = QV_BANDWIDTH_REFUSED;
  if (!m_open || (m_state != QV_BANDWIDTH_IDLE && m_state != QV_BANDWIDTH_FINISHED)) {
    qvLogMessage("bandwidth test: start refused in state %u", m_state);
  } else {
    uint8_t request[QV_BANDWIDTH_START_SIZE] = {};
    request[1] = static_cast<uint8_t>(mode);
    if (!startTask(request, sizeof(request))) {
      qvLogMessage("bandwidth test: no task manager");
    } else if (m_error == QV_BANDWIDTH_OK) {
      m_state = QV_BANDWIDTH_STARTING;
      m_mode = mode;
      m_upload.reset();
      m_download.reset();
    }
  }
  if (m_error == QV_BANDWIDTH_REFUSED) {
    reset();
    close();
    m_error = QV_BANDWIDTH_REFUSED;  // the reset clears it; the caller must still see the refusal
  }
}

void qvBandwidthTest::pump() {
  if (!m_open) qvLogMessage("bandwidth test: pumped while closed");
  switch (m_state) {
    case QV_BANDWIDTH_STARTING: pollTask(false); break;
    case QV_BANDWIDTH_WAITING: waitBeforeSending(); break;
    case QV_BANDWIDTH_SENDING: sendProbes(); break;
    case QV_BANDWIDTH_AWAITING_RETURN:
    case QV_BANDWIDTH_RECEIVING: receiveProbes(); break;
    case QV_BANDWIDTH_REPORTING: pollTask(true); break;
    case QV_BANDWIDTH_IDLE: qvLogMessage("bandwidth test: pumped while idle"); break;
    default: break;
  }
}

void qvBandwidthTest::pollTask(bool report) {
  m_error = QV_BANDWIDTH_TASK_FAILED;
  if (!m_task) return;
  const uint32_t status = m_task->getStatus();
  if (status == QV_TASK_PENDING) {
    m_error = QV_BANDWIDTH_OK;
    return;
  }
  if (status != QV_TASK_DONE) return;
  m_error = QV_BANDWIDTH_OK;
  qvReference<qvByteBuffer> reply = m_task->getReply();
  m_task = nullptr;
  if (!reply) {
    m_error = QV_BANDWIDTH_TASK_FAILED;
    return;
  }
  if (report)
    handleReportReply(reply.get());
  else
    handleStartReply(reply.get());
}

void qvBandwidthTest::handleStartReply(qvByteBuffer* reply) {
  m_error = QV_BANDWIDTH_TASK_FAILED;
  ReplyReader r = ReaderOf(reply);
  if (!ReadSuccess(&r, &m_error)) return;
  const bool read = r.u32(&m_probeSize) && r.u32(&m_probeCount) && r.u32(&m_startDelay) && r.u32(&m_sendDuration) &&
                    r.u32(&m_receiveWait) && r.u32(&m_receiveWindow) && r.u32(&m_receiveQuiet) &&
                    r.u16(&m_serverPort) && r.read(&m_serverAddress, 4) && r.read(m_token, QV_BANDWIDTH_TOKEN_SIZE);
  if (!read) return;
  // The size comes from the server: a datagram's worth at most.
  if (m_probeSize == 0 || m_probeSize > QV_BANDWIDTH_MAX_PROBE) return;
  delete[] m_probe;
  m_probe = new (std::nothrow) uint8_t[m_probeSize];
  if (!m_probe) return;
  m_error = QV_BANDWIDTH_OK;
  beginWait();
}

void qvBandwidthTest::handleReportReply(qvByteBuffer* reply) {
  m_error = QV_BANDWIDTH_TASK_FAILED;
  ReplyReader r = ReaderOf(reply);
  qvBandwidthStats s;
  if (!ReadSuccess(&r, &m_error) || !r.u32(&s.bytes) || !r.u32(&s.milliseconds) || !r.u32(&s.averageSequence) ||
      !r.u32(&s.lowestSequence) || !r.u32(&s.highestSequence))
    return;
  m_upload = s;
  m_error = QV_BANDWIDTH_OK;
  m_state = QV_BANDWIDTH_FINISHED;
}

void qvBandwidthTest::beginWait() {
  m_state = QV_BANDWIDTH_WAITING;
  m_phase.start();
}

void qvBandwidthTest::waitBeforeSending() {
  if (m_phase.getElapsedSeconds() < static_cast<float>(m_startDelay) / 1000.0f) return;
  m_state = QV_BANDWIDTH_SENDING;
  m_nextSequence = 0;
  m_phase.start();
}

void qvBandwidthTest::sendProbes() {
  const float duration = static_cast<float>(m_sendDuration) / 1000.0f;
  auto progress = [&] { return duration > 0.0f ? Clamp01(m_phase.getElapsedSeconds() / duration) : 1.0f; };
  const float target = static_cast<float>(m_probeCount) * progress();
  const uint32_t atEntry = m_nextSequence;
  const qvSocketAddress server(qvIPAddress(m_serverAddress), m_serverPort);
  qvRandom random;
  while (target > static_cast<float>(m_nextSequence)) {
    if (m_probeSize < QV_BANDWIDTH_PROBE_HEADER) {
      qvLogMessage("bandwidth test: probe size %u below its header", m_probeSize);
      return;
    }
    PutU32(m_probe, m_nextSequence);
    std::memcpy(m_probe + 4, m_token, QV_BANDWIDTH_TOKEN_SIZE);
    for (uint32_t i = QV_BANDWIDTH_PROBE_HEADER; i < m_probeSize; i++) m_probe[i] = static_cast<uint8_t>(random.next());
    if (m_socket.sendTo(server, m_probe, m_probeSize) != static_cast<int>(m_probeSize)) break;
    m_nextSequence++;
  }
  const uint32_t sent = m_nextSequence - atEntry;
  const uint32_t due = static_cast<uint32_t>(static_cast<float>(m_probeCount) * progress());
  // Behind the clock after a send the socket refused: the numbers in between are skipped.
  if (sent > 0 && m_nextSequence < due && sent < due - m_nextSequence) m_nextSequence = due;
  if (m_nextSequence < m_probeCount) return;
  if (m_mode == 0)
    sendReport();
  else
    beginReceive();
}

void qvBandwidthTest::beginReceive() {
  m_state = QV_BANDWIDTH_AWAITING_RETURN;
  m_phase.start();
  m_sequenceSum = 0;
}

void qvBandwidthTest::countProbe(uint32_t sequence, uint32_t size) {
  if (m_download.bytes == 0) {
    m_state = QV_BANDWIDTH_RECEIVING;
    m_phase.start();
    m_download.averageSequence = m_download.lowestSequence = m_download.highestSequence = sequence;
  }
  m_download.bytes += size + 8;
  m_download.milliseconds = static_cast<uint32_t>(m_phase.getElapsedSeconds() * 1000.0f);
  if (sequence < m_download.lowestSequence) m_download.lowestSequence = sequence;
  if (sequence > m_download.highestSequence) m_download.highestSequence = sequence;
  m_sequenceSum += sequence;
  m_download.averageSequence = m_sequenceSum / (m_download.bytes / (m_probeSize + 8));
  m_lastProbe.start();
}

void qvBandwidthTest::receiveProbes() {
  const qvSocketAddress server(qvIPAddress(m_serverAddress), m_serverPort);
  for (;;) {
    qvSocketAddress from;
    const int n = m_socket.receiveFrom(from, m_probe, m_probeSize);
    if (n == QV_SOCK_TOO_LARGE) {
      qvLogMessage("bandwidth test: an oversized datagram dropped");
      continue;
    }
    if (n < 0) break;
    uint32_t sequence = 0;
    if (static_cast<uint32_t>(n) == m_probeSize && m_probeSize >= QV_BANDWIDTH_PROBE_HEADER && from == server) {
      sequence = static_cast<uint32_t>(m_probe[0]) | static_cast<uint32_t>(m_probe[1]) << 8 |
                 static_cast<uint32_t>(m_probe[2]) << 16 | static_cast<uint32_t>(m_probe[3]) << 24;
      if (sequence < m_probeCount && std::memcmp(m_probe + 4, m_token, QV_BANDWIDTH_TOKEN_SIZE) == 0) {
        countProbe(sequence, static_cast<uint32_t>(n));
        continue;
      }
    }
    qvLogMessage("bandwidth test: a datagram of %d bytes dropped", n);
  }
  const float elapsed = m_phase.getElapsedSeconds();
  if (m_state == QV_BANDWIDTH_AWAITING_RETURN) {
    const uint32_t extra = m_receiveWindow > m_sendDuration ? m_receiveWindow - m_sendDuration : 0;
    if (elapsed >= static_cast<float>(m_receiveWait + extra) / 1000.0f) sendReport();
    return;
  }
  if (elapsed >= static_cast<float>(m_receiveWindow) / 1000.0f &&
      m_lastProbe.getElapsedSeconds() >= static_cast<float>(m_receiveQuiet + m_download.milliseconds) / 1000.0f)
    sendReport();
}

void qvBandwidthTest::sendReport() {
  m_error = QV_BANDWIDTH_REFUSED;
  m_state = QV_BANDWIDTH_REPORTING;
  uint8_t report[QV_BANDWIDTH_REPORT_SIZE] = {1};
  const uint32_t fields[] = {m_download.bytes, m_download.milliseconds, m_download.averageSequence,
                             m_download.lowestSequence, m_download.highestSequence};
  for (int i = 0; i < 5; i++) PutU32(report + 1 + 4 * i, fields[i]);
  startTask(report, sizeof(report));
}
