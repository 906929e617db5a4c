/*
 * Puts objects with a simple lifetime over the clock and the Plat_ calls. The socket classes mark
 * an absent socket with QV_SOCKET_NONE and test it before they reach the system; closing resets
 * the mark, so create works again. A thread passes a record inside its own object to threadProc,
 * which runs the runnable on the new thread and then clears the running flag. The rate limiter
 * expects update, then grant, then consume: grant only answers and takes nothing.
 */
#include "online/services/foundation/qv_platform.h"

#include <cstring>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"

// --- qvStopwatch ---

void qvStopwatch::start() { m_start = qvClock::getMicroseconds(); }

float qvStopwatch::getElapsedSeconds() const {
  if (m_start == 0) return 0.0f;
  return qvClock::getElapsedSeconds(m_start, qvClock::getMicroseconds());
}

// --- qvRateLimiter ---

uint32_t qvRateLimiter::update() {
  const uint64_t now = qvClock::getMicroseconds();
  const float elapsed = qvClock::getElapsedSeconds(m_lastUpdate, now) * 1000.0f;
  uint64_t available = m_available;
  // Works in 64 bits, so rate times milliseconds cannot wrap before the cap below. With a rate of
  // 100, 2.7 ms add 200 units. An elapsed time outside the range adds nothing, yet m_lastUpdate
  // still moves, so the next call measures from now.
  if (elapsed >= 0.0f && elapsed < 65000.0f) available += static_cast<uint64_t>(m_rate) * static_cast<uint32_t>(elapsed);
  m_available = static_cast<uint32_t>(available < m_maximum ? available : m_maximum);
  m_lastUpdate = now;
  return m_available;
}

// Gives the whole request, all that is left, or nothing. With a minimum of 200, a request for 800
// gets 500 when 500 are available and 0 when 150 are.
uint32_t qvRateLimiter::grant(uint32_t requested) const {
  if (m_unlimited || requested <= m_available) return requested;
  return m_available >= m_minimum ? m_available : 0;
}

void qvRateLimiter::setRate(uint32_t rate, uint32_t maximum) {
  // Credits the time already passed at the old rate; the new one counts from here.
  update();
  m_maximum = maximum;
  if (m_available > maximum) m_available = maximum;
  m_rate = rate;
}

// --- qvMutex, qvSemaphore ---

qvMutex::qvMutex() { Plat_MutexInit(&m_mutex); }

qvMutex::~qvMutex() = default;

bool qvMutex::lock() {
  Plat_MutexLock(&m_mutex);
  return true;
}

bool qvMutex::unlock() {
  Plat_MutexUnlock(&m_mutex);
  return true;
}

qvSemaphore::qvSemaphore(uint32_t initialCount, uint32_t maximumCount)
    : m_semaphore(Plat_QvSemaphoreCreate(initialCount, maximumCount)) {
  // A constructor has no result to answer with, so a failed creation shows only as this message
  // and a null handle.
  if (!m_semaphore) qvLogMessage("qvSemaphore: cannot create (%u of %u)", initialCount, maximumCount);
}

qvSemaphore::~qvSemaphore() { Plat_QvSemaphoreDestroy(m_semaphore); }

bool qvSemaphore::release() { return Plat_QvSemaphoreRelease(m_semaphore); }

bool qvSemaphore::wait() { return Plat_QvSemaphoreWait(m_semaphore); }

// The object must come from new, and no pointer to it may be used afterwards.
void qvSemaphore::destroy() {
  release();
  delete this;
}

// --- qvThread ---

qvThread::qvThread(qvRunnable* runnable, int32_t priority, uint32_t stackSize, uint32_t processorCore)
    : m_runnable(runnable), m_priority(priority), m_stackSize(stackSize), m_processorCore(processorCore) {}

// A thread still running holds this object's start record: wait for it rather than leave it
// reading freed memory.
qvThread::~qvThread() {
  if (m_handle) Plat_QvThreadJoin(m_handle);
  Plat_QvThreadClose(m_handle);
  freeArgument();
}

// Clearing the pointer lets join, destroy, start and the destructor each call this without freeing
// a block twice.
void qvThread::freeArgument() {
  qvMemory::deallocate(m_argument);
  m_argument = nullptr;
}

uint32_t qvThread::threadProc(void* record) {
  auto* start = static_cast<StartRecord*>(record);
  const uint32_t code = start->runnable->run(start->argument);
  // Cleared only after run has returned, and the last access to the object from this thread: the
  // exit code is already in a local.
  start->thread->m_running = false;
  return code;
}

bool qvThread::start(const void* argument, uint32_t argumentSize, const char* name) {
  if (!m_runnable || m_running) return false;
  // The last run has returned: its thread is collected before a new one starts.
  if (m_handle) {
    Plat_QvThreadJoin(m_handle);
    Plat_QvThreadClose(m_handle);
    m_handle = nullptr;
  }
  // Must follow the join above, since the last run could still be reading its argument until then.
  freeArgument();
  // Size 0 gives run a null argument. A size with a null argument gives it a block of that size
  // with its contents unset.
  if (argumentSize != 0) {
    m_argument = qvMemory::allocate(argumentSize);
    if (!m_argument) return false;
    if (argument) std::memcpy(m_argument, argument, argumentSize);
  }
  // Set before the thread exists: a short run may end and clear the flag before the start call
  // returns, and setting it afterwards would leave it true for good.
  m_running = true;
  // Also before the start, so that a stop requested once the thread runs is not wiped out. One
  // requested earlier is dropped.
  m_runnable->clearStop();
  // The record is a member because the new thread may read it after this function has returned.
  m_start = {m_argument, m_runnable, this};
  m_handle = Plat_QvThreadStart(threadProc, &m_start, m_stackSize, m_processorCore, name, m_priority);
  if (!m_handle) {
    m_running = false;
    qvLogMessage("qvThread: cannot start '%s'", name ? name : "");
    return false;
  }
  return true;
}

// Keeps the handle; the next start, destroy or the destructor closes it.
void qvThread::join() {
  if (m_handle) Plat_QvThreadJoin(m_handle);
  freeArgument();
}

// Does not wait, so run must be done with its argument first. With the runnable forgotten, start
// answers false from then on.
void qvThread::destroy() {
  freeArgument();
  Plat_QvThreadClose(m_handle);
  m_handle = nullptr;
  m_runnable = nullptr;
}

// --- qvUDPSocket ---

bool qvUDPSocket::create(uint16_t, bool blocking, bool broadcast, bool) {
  if (hasSocket()) return false;
  m_socket = Plat_QvUdpCreate(blocking, broadcast);
  return hasSocket();
}

bool qvUDPSocket::createIPv4(bool blocking, bool broadcast) {
  return create(QV_FAMILY_IPV4, blocking, broadcast, false);
}

int qvUDPSocket::bind(const qvSocketAddress& address) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  const int result = Plat_QvBind(m_socket, address.getAddress().getBytes(), address.getPort());
  // Another attempt, on a different port for instance, therefore needs create first.
  if (result != QV_SOCK_OK) close();
  return result;
}

int qvUDPSocket::bindAny(uint16_t family, uint16_t port) {
  // Goes through the virtual bind, so an override of bind also serves bindAny and bindPort.
  return bind(qvSocketAddress(qvIPAddress::any(family), port));
}

int qvUDPSocket::bindPort(uint16_t port) { return bindAny(QV_FAMILY_IPV4, port); }

int qvUDPSocket::sendTo(const qvSocketAddress& to, const void* data, uint32_t length) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  if (to.getAddress().getFamily() == QV_FAMILY_IPV6) return QV_SOCK_BAD_DESTINATION;
  return Plat_QvSendTo(m_socket, to.getAddress().getBytes(), to.getPort(), data, length);
}

void qvUDPSocket::sendBatch(const qvSocketAddress& to, const uint8_t* const* data, const uint32_t* lengths,
                            uint32_t count, int32_t* results) {
  static_assert(QV_SEND_BATCH_MAX <= PLAT_QV_SEND_BATCH_MAX);
  // Cases the platform batch does not take go through sendTo one by one, which still fills each
  // result: 65 datagrams become 65 calls, and a missing socket puts its code in each entry.
  if (!hasSocket() || to.getAddress().getFamily() == QV_FAMILY_IPV6 || count > QV_SEND_BATCH_MAX) {
    for (uint32_t i = 0; i < count; i++) results[i] = sendTo(to, data[i], lengths[i]);
    return;
  }
  PlatQvOutDatagram out[QV_SEND_BATCH_MAX];
  for (uint32_t i = 0; i < count; i++) out[i] = PlatQvOutDatagram{data[i], lengths[i]};
  Plat_QvSendBatch(m_socket, to.getAddress().getBytes(), to.getPort(), out, count, results);
}

// A cut datagram was received too: its sender is known.
static void StoreSender(qvSocketAddress& from, int result, const uint8_t ip[4], uint16_t port) {
  if (result >= 0 || result == QV_SOCK_NETWORK_FAILURE || result == QV_SOCK_TOO_LARGE) {
    uint32_t word;
    std::memcpy(&word, ip, 4);
    from.set(qvIPAddress(word), port);
  }
}

int qvUDPSocket::receiveFrom(qvSocketAddress& from, void* buffer, uint32_t size) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  const qvIPAddress unset;
  uint8_t ip[4];
  // Starts from the unset address, because StoreSender also stores a sender after a network
  // failure, when the platform may have filled in none.
  std::memcpy(ip, unset.getBytes(), 4);
  uint16_t port = 0;
  const int result = Plat_QvReceiveFrom(m_socket, ip, &port, buffer, size);
  StoreSender(from, result, ip, port);
  return result;
}

uint32_t qvUDPSocket::receiveBatch(qvReceivedDatagram* datagrams, uint32_t count) {
  if (count == 0) return 0;
  if (!hasSocket()) {
    datagrams[0].result = QV_SOCK_NO_SOCKET;
    return 1;
  }
  PlatQvDatagram raw[PLAT_QV_RECEIVE_BATCH_MAX];
  // The caller must go by the returned number, as a larger count is cut to what one platform call
  // takes.
  if (count > PLAT_QV_RECEIVE_BATCH_MAX) count = PLAT_QV_RECEIVE_BATCH_MAX;
  const qvIPAddress unset;
  for (uint32_t i = 0; i < count; i++) {
    raw[i].buffer = datagrams[i].buffer;
    raw[i].size = datagrams[i].size;
    std::memcpy(raw[i].ip, unset.getBytes(), 4);
    raw[i].port = 0;
  }
  const int filled = Plat_QvReceiveBatch(m_socket, raw, count);
  for (int i = 0; i < filled; i++) {
    datagrams[i].result = raw[i].result;
    // Reset first, since StoreSender leaves the address alone for other error codes and an old
    // sender would remain in a reused entry.
    datagrams[i].from = qvSocketAddress();
    StoreSender(datagrams[i].from, raw[i].result, raw[i].ip, raw[i].port);
  }
  return static_cast<uint32_t>(filled);
}

bool qvUDPSocket::close() {
  if (!hasSocket()) return false;
  Plat_QvClose(m_socket);
  m_socket = QV_SOCKET_NONE;
  return true;
}

uint16_t qvUDPSocket::getBoundPort() const {
  uint8_t ip[4];
  uint16_t port = 0;
  if (!hasSocket() || !Plat_QvLocalAddress(m_socket, ip, &port)) return 0;
  return port;
}

// --- qvStreamSocket ---

bool qvStreamSocket::create(bool blocking) {
  if (hasSocket()) return false;
  m_socket = Plat_QvStreamCreate(blocking);
  return hasSocket();
}

int qvStreamSocket::connect(const qvSocketAddress& address) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  return Plat_QvConnect(m_socket, address.getAddress().getBytes(), address.getPort());
}

bool qvStreamSocket::checkConnect(int& status) {
  // Preset, so a missing socket answers false with QV_SOCK_OK; the status alone does not mean
  // connected.
  status = QV_SOCK_OK;
  if (!hasSocket()) return false;
  return Plat_QvCheckConnect(m_socket, &status);
}

bool qvStreamSocket::getLocalAddress(qvIPAddress& out) const {
  uint8_t ip[4];
  if (!hasSocket() || !Plat_QvLocalAddress(m_socket, ip, nullptr)) return false;
  uint32_t word;
  std::memcpy(&word, ip, 4);
  out.setIPv4FromSocket(word);
  return true;
}

int qvStreamSocket::send(const void* data, uint32_t length) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  return Plat_QvSend(m_socket, data, length);
}

int qvStreamSocket::receive(void* buffer, uint32_t size) {
  if (!hasSocket()) return QV_SOCK_NO_SOCKET;
  return Plat_QvReceive(m_socket, buffer, size);
}

bool qvStreamSocket::close() {
  if (!hasSocket()) return false;
  Plat_QvClose(m_socket);
  m_socket = QV_SOCKET_NONE;
  return true;
}

// --- host names ---

namespace qvNet {

uint32_t resolveHost(const char* name, qvIPAddress* addresses, uint32_t maximum) {
  if (!name || !addresses || maximum == 0) return 0;
  // The first character decides: a host name that begins with a digit is never looked up.
  if (name[0] >= '0' && name[0] <= '9') return addresses[0].initFromText(name) ? 1 : 0;
  constexpr uint32_t QV_MAX_RESOLVED = 32;
  uint8_t found[QV_MAX_RESOLVED][4];
  // The cap is applied before the cast, so a huge maximum cannot turn negative; asking for 100
  // yields at most 32.
  const int count = Plat_QvResolveIPv4(name, found, static_cast<int>(maximum < QV_MAX_RESOLVED ? maximum : QV_MAX_RESOLVED));
  for (int i = 0; i < count; i++) {
    uint32_t word;
    std::memcpy(&word, found[i], 4);
    addresses[i].setIPv4(word);
  }
  // A negative count skips the loop and answers 0, like a name without addresses.
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

}  // namespace qvNet
