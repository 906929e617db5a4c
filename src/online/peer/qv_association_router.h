#pragma once
// Between the connection manager, which moves datagrams to and from address handles, and the
// message associations: one association per remote handle, accepted when a peer's state
// cookie comes back, fed the datagrams of its handle, drained of what it has to send, dropped
// when it has ended; the messages they deliver go to the registered handlers.

#include <cstddef>
#include <cstdint>

#include "online/peer/qv_addr_handle_map.h"
#include "online/peer/qv_message_association.h"

class qvConnectionManager;

constexpr uint32_t QV_ROUTER_STOPPED = 0;
constexpr uint32_t QV_ROUTER_RUNNING = 1;
constexpr uint32_t QV_ROUTER_STOPPING = 2;
constexpr uint32_t QV_ROUTER_READ_BUFFER_SIZE = 1296;
constexpr uint32_t QV_ROUTER_PACKET_SIZE = QV_MSG_PACKET_CAPACITY;
constexpr uint32_t QV_ROUTER_MAX_HANDLERS = 8;
// Packets of one association a send step hands the manager at once.
constexpr uint32_t QV_ROUTER_SEND_BATCH = 32;

struct qvAssociationRouterSettings {
  uint32_t readLimit = 100;
  float stopTimeout = 5.0f;
  uint32_t sendLimit = 5;
  uint8_t keepLateMessages = 0;
};
static_assert(sizeof(qvAssociationRouterSettings) == 16);
static_assert(offsetof(qvAssociationRouterSettings, sendLimit) == 8);

struct qvMessageEvent {
  qvReference<qvRoutedSocket> socket;
  qvMessageRef message;
};

class qvMessageHandler {
 public:
  virtual ~qvMessageHandler() = default;
  // True when the handler consumed the message.
  virtual bool onMessage(const qvMessageEvent& event) = 0;
  virtual bool onLateMessage(const qvMessageEvent& event) = 0;
};

class qvAssociationRouter {
 public:
  qvAssociationRouter() = default;
  ~qvAssociationRouter() { stop(true); }
  qvAssociationRouter(const qvAssociationRouter&) = delete;
  qvAssociationRouter& operator=(const qvAssociationRouter&) = delete;

  bool start(qvConnectionManager* manager, const qvAssociationRouterSettings& settings);
  bool stop(bool force);
  bool receiveStep();
  void dispatchStep();
  bool sendStep();
  uint32_t getState() const { return m_state; }

  // Handlers are offered messages in the order added; false when the list is full or holds
  // the handler already. Either may be called from inside a handler.
  bool addMessageHandler(qvMessageHandler* handler);
  void removeMessageHandler(qvMessageHandler* handler);
  bool hasMessageHandler(const qvMessageHandler* handler) const;
  // An association that opens towards the handle; null when stopped, present or full.
  qvMessageAssociationRef openAssociation(const qvAddrHandleRef& handle);
  qvMessageAssociationRef findAssociation(const qvAddrHandleRef& handle) const;
  uint32_t getAssociationCount() const { return m_associations.getCount(); }

 private:
  void sendOne(qvMessageAssociation& association, bool& produced);
  // Up to count packets of the association, produced and then sent as one batch.
  void sendSome(qvMessageAssociation& association, uint32_t count, bool& produced);
  void handleSendResult(qvMessageAssociation& association, int32_t result);
  bool offer(const qvMessageEvent& event, bool late);
  void acceptStranger(const qvAddrHandleRef& handle, const uint8_t* data, uint32_t size, bool& result);

  qvConnectionManager* m_manager = nullptr;
  qvAddrHandleMap m_associations{4, 0.75f};
  uint32_t m_state = QV_ROUTER_STOPPED;
  qvMessageHandler* m_handlers[QV_ROUTER_MAX_HANDLERS] = {};
  uint32_t m_handlerCount = 0;
  qvStopwatch m_stopWatch;
  qvAddrHandleTable* m_handles = nullptr;
  qvAssociationRouterSettings m_settings;
  uint8_t m_packets[QV_ROUTER_SEND_BATCH][QV_ROUTER_PACKET_SIZE];
};
