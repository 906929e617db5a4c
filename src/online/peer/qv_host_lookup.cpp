/*
 * Hands a host name to a worker thread and passes the outcome back through one atomic state.
 * start() goes from idle to running, run() fills the addresses on the worker and then stores the
 * outcome, and checkTimeout() gives up on a late lookup when the owner polls it. Whatever the
 * outcome, stop() must bring the state back to idle before the next start().
 */
#include "online/peer/qv_host_lookup.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"

namespace {
qvHostResolver s_resolver = nullptr;
}  // namespace

qvHostLookup::qvHostLookup(uint32_t threadStackSize) : m_threadStackSize(threadStackSize) {}

// The worker uses this object's members, so it has to be joined before they go.
qvHostLookup::~qvHostLookup() { stop(); }

void qvHostLookup::checkTimeoutSetting(float timeout) {
  if (timeout > QV_HOST_LOOKUP_TIMEOUT_MAX || timeout < QV_HOST_LOOKUP_TIMEOUT_MIN)
    qvLogMessage("host lookup: time-out %.1f s outside %.0f to %.0f s", timeout, QV_HOST_LOOKUP_TIMEOUT_MIN,
                 QV_HOST_LOOKUP_TIMEOUT_MAX);
}

void qvHostLookup::setResolverForTest(qvHostResolver resolver) { s_resolver = resolver; }

bool qvHostLookup::start(const char* name, float timeoutSeconds) {
  if (m_state.load() != QV_HOST_LOOKUP_IDLE || !name) return false;
  delete m_thread;
  // Pinned to the first processor core.
  m_thread = new qvThread(this, 0, m_threadStackSize, 0);
  m_timeout = timeoutSeconds;
  m_stopwatch.start();
  checkTimeoutSetting(timeoutSeconds);
  m_addressCount = 0;
  // Stored before the thread starts, because run() returns at once unless it finds this state.
  m_state.store(QV_HOST_LOOKUP_RUNNING);
  // The extra byte passes the terminating zero along, since run() reads its argument as a C
  // string.
  if (!m_thread->start(name, static_cast<uint32_t>(strlen(name)) + 1, "qvHostLookup")) {
    m_state.store(QV_HOST_LOOKUP_NO_THREAD);
    return false;
  }
  return true;
}

uint32_t qvHostLookup::run(void* argument) {
  if (m_state.load() != QV_HOST_LOOKUP_RUNNING) return 0;
  const char* name = static_cast<const char*>(argument);
  qvIPAddress found[QV_HOST_LOOKUP_MAX_ADDRESSES];
  const uint32_t count = s_resolver ? s_resolver(name, found, QV_HOST_LOOKUP_MAX_ADDRESSES)
                                    : qvNet::resolveHost(name, found, QV_HOST_LOOKUP_MAX_ADDRESSES);
  m_addressCount = count < QV_HOST_LOOKUP_MAX_ADDRESSES ? count : QV_HOST_LOOKUP_MAX_ADDRESSES;
  for (uint32_t i = 0; i < m_addressCount; i++) m_addresses[i] = found[i];
  // Written last: the poller reads the addresses only after it sees state 2.
  m_state.store(m_addressCount > 0 ? QV_HOST_LOOKUP_RESOLVED : QV_HOST_LOOKUP_FAILED);
  return 0;
}

void qvHostLookup::checkTimeout() {
  if (m_state.load() != QV_HOST_LOOKUP_RUNNING) return;
  if (m_stopwatch.getElapsedSeconds() <= m_timeout) return;
  cancel();
  m_state.store(QV_HOST_LOOKUP_TIMED_OUT);
}

// Only a running lookup is marked, so a finished result is kept. On failure the exchange puts the
// actual state into running, which the log then shows.
void qvHostLookup::cancel() {
  uint32_t running = QV_HOST_LOOKUP_RUNNING;
  if (!m_state.compare_exchange_strong(running, QV_HOST_LOOKUP_CANCELLED))
    qvLogMessage("host lookup: cancel in state %u", running);
}

void qvHostLookup::stop() {
  if (m_state.load() == QV_HOST_LOOKUP_IDLE) return;
  if (m_state.load() == QV_HOST_LOOKUP_RUNNING) cancel();
  if (m_thread) {
    m_thread->join();
    delete m_thread;
    m_thread = nullptr;
  } else {
    qvLogMessage("host lookup: stopped without a thread");
  }
  // Set only after the join, so a new start() cannot meet the old worker still writing.
  m_state.store(QV_HOST_LOOKUP_IDLE);
}

qvIPAddress qvHostLookup::getAddress(uint32_t index) const {
  if (index < m_addressCount) return m_addresses[index];
  qvLogMessage("host lookup: address %u of %u", index, m_addressCount);
  return qvIPAddress();
}
