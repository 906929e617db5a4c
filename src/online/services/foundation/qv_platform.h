#pragma once
// The middleware's portable layer: a stopwatch, a token-bucket rate limiter, a mutex, a
// semaphore, threads that run a runnable object, a UDP socket, a TCP stream socket and host
// name resolution. Every wait is unbounded and every socket IPv4; socket results are byte
// counts or the status codes of platform/qv_os_posix.h.

#include <atomic>
#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_memory.h"
#include "platform/qv_os_posix.h"
#include "platform/thread.h"

class qvStopwatch {
 public:
  void start();
  void reset() { m_start = 0; }
  bool isRunning() const { return m_start != 0; }
  // 0 while not running.
  float getElapsedSeconds() const;

 private:
  uint64_t m_start = 0;
};

class qvRateLimiter {
 public:
  explicit qvRateLimiter(uint32_t minimumGrant) : m_minimum(minimumGrant) {}

  // Adds rate units per whole elapsed millisecond up to the maximum; a clock that jumped or
  // more than 65 s without an update adds nothing. The units available.
  uint32_t update();
  uint32_t grant(uint32_t requested) const;
  void consume(uint32_t amount) { m_available = amount < m_available ? m_available - amount : 0; }
  void setRate(uint32_t rate, uint32_t maximum);
  void setLimited(bool limited) { m_unlimited = !limited; }
  void setMinimum(uint32_t minimum) { m_minimum = minimum; }
  uint32_t getAvailable() const { return m_available; }

 private:
  uint32_t m_rate = 0;
  uint32_t m_maximum = 0;
  uint32_t m_minimum;
  uint32_t m_available = 0;
  uint64_t m_lastUpdate = 0;
  bool m_unlimited = true;
};

class qvMutex {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvMutex();
  ~qvMutex();
  qvMutex(const qvMutex&) = delete;
  qvMutex& operator=(const qvMutex&) = delete;
  bool lock();
  bool unlock();

 private:
  PlatMutex m_mutex;
};

class qvSemaphore {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvSemaphore(uint32_t initialCount, uint32_t maximumCount);
  virtual ~qvSemaphore();
  qvSemaphore(const qvSemaphore&) = delete;
  qvSemaphore& operator=(const qvSemaphore&) = delete;
  bool release();
  bool wait();
  // Releases once, closes the semaphore and deletes the object.
  void destroy();

 private:
  PlatQvSemaphore* m_semaphore;
};

class qvRunnable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvRunnable() = default;
  virtual ~qvRunnable() = default;
  // The thread body; its result is the thread's exit code.
  virtual uint32_t run(void* argument) = 0;
  // Run loops end when the flag is set.
  virtual void stop() { m_stopRequested = true; }
  bool isStopRequested() const { return m_stopRequested; }
  void clearStop() { m_stopRequested = false; }

 private:
  std::atomic<bool> m_stopRequested{false};
};

class qvThread {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The priority is handed on unchecked; it has no meaning on Linux and is kept, not applied.
  qvThread(qvRunnable* runnable, int32_t priority, uint32_t stackSize, uint32_t processorCore);
  ~qvThread();
  qvThread(const qvThread&) = delete;
  qvThread& operator=(const qvThread&) = delete;

  // Fails without a runnable or while the thread runs. The argument block is copied.
  bool start(const void* argument, uint32_t argumentSize, const char* name);
  // Waits without limit, then frees the argument copy.
  void join();
  // Frees the argument copy, lets the thread go and forgets the runnable.
  void destroy();
  bool isRunning() const { return m_running; }
  int32_t getPriority() const { return m_priority; }

 private:
  struct StartRecord {
    void* argument;
    qvRunnable* runnable;
    qvThread* thread;
  };
  static uint32_t threadProc(void* record);
  void freeArgument();

  qvRunnable* m_runnable;
  void* m_argument = nullptr;
  StartRecord m_start = {};
  PlatQvThread* m_handle = nullptr;
  std::atomic<bool> m_running{false};
  int32_t m_priority;
  uint32_t m_stackSize;
  uint32_t m_processorCore;
};

// One datagram of a batch receive: the buffer it goes to, its sender and what its receive
// answered (bytes, or receiveFrom's error code).
struct qvReceivedDatagram {
  qvSocketAddress from;
  uint8_t* buffer;
  uint32_t size;
  int32_t result;
};

constexpr uint32_t QV_SEND_BATCH_MAX = 64;

class qvUDPSocket {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvUDPSocket() = default;
  virtual ~qvUDPSocket() { close(); }
  qvUDPSocket(const qvUDPSocket&) = delete;
  qvUDPSocket& operator=(const qvUDPSocket&) = delete;

  // An IPv4 datagram socket whatever the family; fails when one exists.
  virtual bool create(uint16_t family, bool blocking, bool broadcast, bool reserved);
  virtual bool createIPv4(bool blocking, bool broadcast);
  // 1, -4 or -1, -10 without a socket; a failed bind closes the socket.
  virtual int bind(const qvSocketAddress& address);
  virtual int bindAny(uint16_t family, uint16_t port);
  virtual int bindPort(uint16_t port);
  virtual int sendTo(const qvSocketAddress& to, const void* data, uint32_t length);
  virtual int receiveFrom(qvSocketAddress& from, void* buffer, uint32_t size);
  // The datagrams waiting, up to count, in the order they came, each answered as receiveFrom
  // does; the entries filled (at least one when count > 0: none waiting or an error is one).
  // Both batch calls go to the system directly: a socket that overrides receiveFrom or sendTo
  // overrides them too.
  virtual uint32_t receiveBatch(qvReceivedDatagram* datagrams, uint32_t count);
  // Sends count datagrams (at most QV_SEND_BATCH_MAX) to one address in order; results[i] is
  // what sendTo answers for datagram i.
  virtual void sendBatch(const qvSocketAddress& to, const uint8_t* const* data, const uint32_t* lengths, uint32_t count,
                         int32_t* results);
  virtual bool close();

  bool hasSocket() const { return m_socket != QV_SOCKET_NONE; }
  // The port the socket is bound to; 0 when unknown.
  uint16_t getBoundPort() const;

 private:
  int m_socket = QV_SOCKET_NONE;
};

class qvStreamSocket {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvStreamSocket() = default;
  ~qvStreamSocket() { close(); }
  qvStreamSocket(const qvStreamSocket&) = delete;
  qvStreamSocket& operator=(const qvStreamSocket&) = delete;

  bool create(bool blocking);
  int connect(const qvSocketAddress& address);
  // True once the connection stands and the socket is writable; status takes the code of a
  // pending socket error.
  bool checkConnect(int& status);
  bool getLocalAddress(qvIPAddress& out) const;
  int send(const void* data, uint32_t length);
  int receive(void* buffer, uint32_t size);
  bool close();
  bool hasSocket() const { return m_socket != QV_SOCKET_NONE; }

 private:
  int m_socket = QV_SOCKET_NONE;
};

namespace qvNet {

// A name starting with a digit is dotted IPv4 text (1 address or 0); any other is looked up
// by the system, up to maximum addresses in its order. Blocks.
uint32_t resolveHost(const char* name, qvIPAddress* addresses, uint32_t maximum);

}  // namespace qvNet
