#pragma once
// The base of every socket the association router keeps: counted, with a status, listeners
// told of connects, failures, disconnects and restarts, and the remote's address handle.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_message.h"

constexpr uint32_t QV_SOCKET_NEW = 0;
constexpr uint32_t QV_SOCKET_CONNECTING = 1;
constexpr uint32_t QV_SOCKET_CONNECTED = 2;
constexpr uint32_t QV_SOCKET_DISCONNECTING = 3;
constexpr uint32_t QV_SOCKET_DISCONNECTED = 4;
constexpr uint32_t QV_ROUTED_SOCKET_MAX_LISTENERS = 8;

class qvRoutedSocket;

class qvRoutedSocketListener {
 public:
  virtual ~qvRoutedSocketListener() = default;
  virtual void connected(qvReference<qvRoutedSocket> socket) = 0;
  virtual void connectFailed(qvReference<qvRoutedSocket> socket) = 0;
  virtual void disconnected(qvReference<qvRoutedSocket> socket) = 0;
  virtual void restarted(qvReference<qvRoutedSocket> socket) = 0;
};

class qvRoutedSocket : public qvReferencable {
 public:
  qvRoutedSocket() = default;
  ~qvRoutedSocket() override = default;
  qvRoutedSocket(const qvRoutedSocket&) = delete;
  qvRoutedSocket& operator=(const qvRoutedSocket&) = delete;

  virtual bool receivePacket(const uint8_t* data, uint32_t size) = 0;
  virtual bool send(const qvMessageRef& message, bool reliable) = 0;
  virtual bool receiveMessage(qvMessageRef& out) = 0;
  virtual bool receiveLateMessage(qvMessageRef& out) = 0;
  virtual uint32_t getStatus() const { return m_status; }
  virtual bool connect() {
    m_status = QV_SOCKET_CONNECTING;
    return true;
  }
  virtual void close() { m_status = QV_SOCKET_DISCONNECTING; }
  virtual void abort() { m_status = QV_SOCKET_DISCONNECTED; }
  virtual uint32_t producePacket(uint8_t* buffer, uint32_t capacity) = 0;

  qvReference<qvPeerAddress> getPeerAddress() const { return m_peerAddress; }
  const qvAddrHandleRef& getHandle() const { return m_handle; }
  void setHandle(const qvAddrHandleRef& handle) {
    if (&handle != &m_handle) m_handle = handle;
  }
  // False when the list is full.
  bool addListener(qvRoutedSocketListener* listener);
  void removeListener(qvRoutedSocketListener* listener);
  uint32_t getListenerCount() const { return m_listenerCount; }

  void notifyByStatus();
  void notifyConnectResult(bool success);
  void notifyDisconnected();
  void notifyRestarted();

 protected:
  qvReference<qvPeerAddress> m_peerAddress;
  qvAddrHandleRef m_handle;
  qvRoutedSocketListener* m_listeners[QV_ROUTED_SOCKET_MAX_LISTENERS] = {};
  uint32_t m_listenerCount = 0;
  uint32_t m_status = QV_SOCKET_NEW;

 private:
  bool isListening(const qvRoutedSocketListener* listener) const;
};
