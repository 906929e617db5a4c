#include "online/services/qv_lobby_service.h"

#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_account_services.h"
#include "online/services/qv_content_streaming.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_lobby_event_handler.h"
#include "online/services/qv_marketing_comms.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_messaging.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_publisher_variables.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_user_groups.h"
#include "online/services/qv_user_storage.h"

namespace {

constexpr uint32_t QV_LOBBY_MINIMUM_GRANT = 600;

}  // namespace

qvLobbyService::qvLobbyService() = default;

qvLobbyService::~qvLobbyService() { teardown(); }

bool qvLobbyService::connect(const qvSocketAddress& server, const qvLobbyLoginInfo* login, uint8_t sendFlag) {
  if (!login) return false;
  if (m_connection) {
    m_connection->disconnect();
    teardown();
  }
  m_sendFlag = sendFlag;
  m_loginInfo = *login;
  m_connection = new qvLobbyConnection(server, this, true, QV_LOBBY_MAX_FRAME, QV_LOBBY_MAX_FRAME);
  m_loggedIn = false;
  if (!m_connection) return false;
  const bool started = m_connection->connect(m_loginInfo);
  applySendLimits();
  return started;
}

void qvLobbyService::applySendLimits() {
  if (!m_connection) return;
  qvRateLimiter& limiter = m_connection->getSendLimiter();
  limiter.setLimited(m_limiterEnabled);
  limiter.setRate(m_rate, m_maximum);
  limiter.setMinimum(QV_LOBBY_MINIMUM_GRANT);
  m_connection->setRateLimited(m_rateLimitQueued);
}

void qvLobbyService::disconnect() {
  if (m_connection) m_connection->disconnect();
  teardown();
}

namespace {

template <class Service, uint32_t N>
void DeleteAll(Service* (&slots)[N]) {
  for (Service*& slot : slots) {
    delete slot;
    slot = nullptr;
  }
}

}  // namespace

void qvLobbyService::destroyServices() {
  delete m_liveGroups;
  m_liveGroups = nullptr;
  delete m_contentStreaming;
  m_contentStreaming = nullptr;
  delete m_service4;
  m_service4 = nullptr;
  delete m_service12;
  m_service12 = nullptr;
  delete m_service23;
  m_service23 = nullptr;
  delete m_service27;
  m_service27 = nullptr;
  delete m_service52;
  m_service52 = nullptr;
  delete m_service6;
  m_service6 = nullptr;
  delete m_service8;
  m_service8 = nullptr;
  delete m_accountLinking;
  m_accountLinking = nullptr;
  delete m_service68;
  m_service68 = nullptr;
  delete m_service86;
  m_service86 = nullptr;
  delete m_dataRecords;
  m_dataRecords = nullptr;
  delete m_userGroups;
  m_userGroups = nullptr;
  // The objects send through the manager that goes with them.
  DeleteAll(m_userStorage);
  DeleteAll(m_matchmaking);
  DeleteAll(m_service95);
  DeleteAll(m_marketplace);
  DeleteAll(m_commerce);
  DeleteAll(m_teams);
  DeleteAll(m_messaging);
  DeleteAll(m_marketingComms);
}

namespace {

// A fixed service's object, made on first use while logged in.
template <class Service>
Service* FixedService(qvLobbyService* lobby, Service*& slot, uint32_t serviceId) {
  if (lobby->getStatus() != QV_LOBBY_CONNECTED) {
    qvLogMessage("qvLobbyService: service %u asked for while not connected", serviceId);
    return nullptr;
  }
  if (!slot) slot = new Service(lobby->getTaskManager());
  return slot;
}

// The object of a context name, made on first use while logged in; at most N names.
template <class Service, uint32_t N>
Service* NamedService(qvLobbyService* lobby, Service* (&slots)[N], const char* name, uint32_t serviceId,
                      const char* limit) {
  if (lobby->getStatus() != QV_LOBBY_CONNECTED) {
    qvLogMessage("qvLobbyService: service %u asked for while not connected", serviceId);
    return nullptr;
  }
  const Service wanted(nullptr, name);
  Service** free = nullptr;
  for (Service*& slot : slots) {
    if (slot && strcmp(slot->getContextName(), wanted.getContextName()) == 0) return slot;
    if (!slot && !free) free = &slot;
  }
  if (!free) {
    qvLogMessage("qvLobbyService: service %u: more than %s (%u) names", serviceId, limit, N);
    return nullptr;
  }
  *free = new Service(lobby->getTaskManager(), name);
  return *free;
}

}  // namespace

qvLiveGroupsService* qvLobbyService::getLiveGroupsService() { return FixedService(this, m_liveGroups, 28); }

qvContentStreaming* qvLobbyService::getContentStreaming() { return FixedService(this, m_contentStreaming, 50); }

qvService4* qvLobbyService::getService4() { return FixedService(this, m_service4, 4); }

qvService12* qvLobbyService::getService12() { return FixedService(this, m_service12, 12); }

qvService23* qvLobbyService::getService23() { return FixedService(this, m_service23, 23); }

qvService27* qvLobbyService::getService27() { return FixedService(this, m_service27, 27); }

qvService52* qvLobbyService::getService52() { return FixedService(this, m_service52, 52); }

qvService6* qvLobbyService::getService6() { return FixedService(this, m_service6, 6); }

qvService8* qvLobbyService::getService8() { return FixedService(this, m_service8, 8); }

qvAccountLinkingService* qvLobbyService::getAccountLinkingService() {
  return FixedService(this, m_accountLinking, 36);
}

qvService68* qvLobbyService::getService68() { return FixedService(this, m_service68, 68); }

qvService86* qvLobbyService::getService86() { return FixedService(this, m_service86, 86); }

qvUserGroupService* qvLobbyService::getUserGroupService() { return FixedService(this, m_userGroups, 65); }

qvDataRecordService* qvLobbyService::getDataRecordService(bool filtering) {
  if (getStatus() != QV_LOBBY_CONNECTED) {
    qvLogMessage("qvLobbyService: service 67 asked for while not connected");
    return nullptr;
  }
  if (m_dataRecords && m_dataRecords->isFilteringEnabled() != filtering) {
    delete m_dataRecords;
    m_dataRecords = nullptr;
  }
  if (!m_dataRecords) m_dataRecords = new qvDataRecordService(m_taskManager, filtering);
  return m_dataRecords;
}

qvUserStorageService* qvLobbyService::getUserStorageService(const char* contextName) {
  return NamedService(this, m_userStorage, contextName, 10, "QV_LOBBY_MAX_STORAGE_CONTEXTS");
}

qvMatchmakingService* qvLobbyService::getMatchmakingService(const char* name) {
  return NamedService(this, m_matchmaking, name, 138, "QV_LOBBY_MAX_MATCHMAKING_NAMES");
}

qvService95* qvLobbyService::getService95(const char* contextName) {
  return NamedService(this, m_service95, contextName, 95, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

qvMarketplaceService* qvLobbyService::getMarketplaceService(const char* contextName) {
  return NamedService(this, m_marketplace, contextName, 80, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

qvCommerceService* qvLobbyService::getCommerceService(const char* contextName) {
  return NamedService(this, m_commerce, contextName, 139, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

qvTeamsService* qvLobbyService::getTeamsService(const char* contextName) {
  return NamedService(this, m_teams, contextName, 3, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

qvMessagingService* qvLobbyService::getMessagingService(const char* contextName) {
  return NamedService(this, m_messaging, contextName, 29, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

qvMarketingCommsService* qvLobbyService::getMarketingCommsService(const char* contextName) {
  return NamedService(this, m_marketingComms, contextName, 104, "QV_LOBBY_MAX_SERVICE_CONTEXTS");
}

void qvLobbyService::teardown() {
  // The services go with the manager they send through; the manager first among the rest: its
  // waiting tasks fail while the link still exists.
  destroyServices();
  delete m_taskManager;
  m_taskManager = nullptr;
  m_connection.reset();
  m_loggedIn = false;
  // The handlers are the registrants' own.
  m_customPushCount = 0;
}

void qvLobbyService::onConnect(qvReference<qvLobbyConnection> connection) {
  m_loggedIn = false;
  destroyServices();
  delete m_taskManager;
  m_taskManager = new qvRemoteTaskManager(connection, m_sendFlag);
  qvLogMessage("qvLobbyService: connected");
}

void qvLobbyService::onDisconnect(qvReference<qvLobbyConnection>) { qvLogMessage("qvLobbyService: disconnected"); }

void qvLobbyService::pump() {
  if (!m_connection) return;
  // The link is held for the loop: a handler may leave the service without one.
  qvReference<qvLobbyConnection> connection = m_connection;
  uint8_t type = 0;
  qvReference<qvByteBuffer> buffer;
  while (m_connection == connection && connection->receiveFrame(type, buffer)) {
    switch (type) {
      case QV_MESSAGE_ANSWER:
        if (m_taskManager && buffer) {
          m_taskManager->handleAnswer(buffer);
        } else {
          qvLogMessage("qvLobbyService: an answer without a task manager");
        }
        break;
      case QV_MESSAGE_PUSH:
        dispatchPush(buffer);
        break;
      case QV_MESSAGE_REFUSED:
        if (!buffer || !buffer->readUInt32(m_lastRefusalCode)) qvLogMessage("qvLobbyService: a refusal without its code");
        break;
      case QV_MESSAGE_LOGGED_IN: {
        uint64_t value = 0;
        if (buffer && buffer->readRawAt(&value, 8) && m_taskManager) {
          m_taskManager->setUserId(value);
          m_loggedIn = true;
        } else {
          qvLogMessage("qvLobbyService: a login value that cannot be taken");
        }
        break;
      }
      case QV_MESSAGE_RAW_ANSWER:
        if (m_taskManager && buffer) {
          m_taskManager->handleRawAnswer(buffer);
        } else {
          qvLogMessage("qvLobbyService: a raw answer without a task manager");
        }
        break;
      default:
        qvLogMessage("qvLobbyService: message type %u dropped", type);
        break;
    }
    buffer.reset();
  }
  if (m_taskManager) m_taskManager->pump();
}

bool qvLobbyService::setCustomPushHandler(uint32_t pushType, qvCustomPushHandler* handler) {
  for (uint32_t i = 0; i < m_customPushCount; i++) {
    if (m_customPush[i].pushType != pushType) continue;
    if (handler) {
      m_customPush[i].handler = handler;
    } else {
      m_customPush[i] = m_customPush[--m_customPushCount];
    }
    return true;
  }
  if (!handler) return true;
  if (m_customPushCount == QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS) {
    qvLogMessage("qvLobbyService: push %u: more than QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS (%u) handlers", pushType,
                 QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS);
    return false;
  }
  m_customPush[m_customPushCount++] = {pushType, handler};
  return true;
}

void qvLobbyService::dispatchPush(const qvReference<qvByteBuffer>& buffer) {
  uint32_t pushType = 0;
  if (!buffer || !buffer->readUInt32(pushType)) {
    qvLogMessage("qvLobbyService: a push without its type");
    return;
  }
  if (pushType == QV_LOBBY_PUSH_LATE_RESULT && m_taskManager) {
    m_taskManager->handleLateResult(buffer);
    return;
  }
  if (pushType == QV_LOBBY_PUSH_DISABLED_RECORDS) {
    if (!m_dataRecords || !m_dataRecords->readDisabledIds(*buffer))
      qvLogMessage("qvLobbyService: a list of disabled records not taken");
    return;
  }
  for (uint32_t i = 0; i < m_customPushCount; i++) {
    if (m_customPush[i].pushType == pushType) {
      m_customPush[i].handler->onPush(pushType, buffer);
      return;
    }
  }
  if (!m_eventHandler) {
    qvLogMessage("qvLobbyService: push %u without a handler", pushType);
    return;
  }
  if (pushType == QV_PUSH_KEEP_ALIVE_INTERVAL) {
    // The interval is kept whatever the version; only version 1 reaches the handler.
    uint8_t version = 0;
    const bool versionRead = buffer->readUChar8(version);
    uint32_t interval = QV_PUSH_KEEP_ALIVE_DEFAULT;
    if (!versionRead || !buffer->readUInt32(interval)) interval = QV_PUSH_KEEP_ALIVE_DEFAULT;
    m_keepAliveInterval = interval;
    if (versionRead && version == 1) m_eventHandler->onEvent33();
    return;
  }
  qvLobbyEventHandler_Dispatch(m_eventHandler, pushType, buffer);
}

uint32_t qvLobbyService::getStatus() const {
  if (!m_connection) return QV_LOBBY_NOT_CONNECTED;
  const uint32_t status = m_connection->getStatus();
  return status == QV_LOBBY_CONNECTED && !m_loggedIn ? QV_LOBBY_CONNECTING : status;
}

bool qvLobbyService::isConnected() const { return m_connection && m_connection->getStatus() == QV_LOBBY_CONNECTED; }

const char* qvLobbyErrorText(uint32_t) { return "Kuddelmuddel"; }

void qvAuthServerNames::clear() { memset(names, 0, sizeof(names)); }

void qvAuthServerNames::setAll(const char* name) {
  for (char* slot : names) snprintf(slot, QV_AUTH_SERVER_NAME_SIZE, "%s", name ? name : "");
}

const char* qvAuthServerNames::get(uint32_t index) const {
  if (index < 3) return names[index];
  qvLogMessage("qvAuthServerNames: no name %u", index);
  return nullptr;
}
