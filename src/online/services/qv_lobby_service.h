#pragma once
// The root of the online-services client: owns the lobby link and the task manager, is pumped
// once per frame and routes what arrives: answers to the manager, pushes to the dispatcher,
// the login result to itself.

#include <cstdint>

#include "online/services/qv_lobby_connection.h"
#include "online/services/qv_remote_task_manager.h"

class qvLobbyEventHandler;
class qvMatchmakingService;
class qvService95;
class qvMarketplaceService;
class qvCommerceService;
class qvLiveGroupsService;
class qvContentStreaming;
class qvAccountLinkingService;
class qvDataRecordService;
class qvService4;
class qvService6;
class qvService8;
class qvService12;
class qvService23;
class qvService27;
class qvService52;
class qvService68;
class qvService86;
class qvUserStorageService;
class qvUserGroupService;
class qvTeamsService;
class qvMessagingService;
class qvMarketingCommsService;

// User-storage objects, one per context name.
constexpr uint32_t QV_LOBBY_MAX_STORAGE_CONTEXTS = 8;
// Matchmaking objects, one per name.
constexpr uint32_t QV_LOBBY_MAX_MATCHMAKING_NAMES = 4;
// Publisher-variable, marketplace, commerce, teams, messaging and marketing objects, one per
// context name each.
constexpr uint32_t QV_LOBBY_MAX_SERVICE_CONTEXTS = 4;

// Push types taken by handlers of their own before the event handler.
constexpr uint32_t QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS = 8;

constexpr uint32_t QV_LOBBY_PUSH_LATE_RESULT = 20;
constexpr uint32_t QV_AUTH_SERVER_NAME_SIZE = 1024;

enum qvLobbyStatus : uint32_t {
  QV_LOBBY_NOT_CONNECTED = 0,
  QV_LOBBY_CONNECTING = 1,
  QV_LOBBY_CONNECTED = 2,
  QV_LOBBY_CLOSING = 3,
  QV_LOBBY_CLOSED = 4,
};

// Takes every push of the type it was registered for; the buffer is read past the type.
class qvCustomPushHandler {
 public:
  virtual ~qvCustomPushHandler() = default;
  virtual void onPush(uint32_t pushType, qvReference<qvByteBuffer> buffer) = 0;
};

class qvLobbyService : public qvLobbyConnectionListener {
 public:
  qvLobbyService();
  ~qvLobbyService() override;
  qvLobbyService(const qvLobbyService&) = delete;
  qvLobbyService& operator=(const qvLobbyService&) = delete;

  void onConnect(qvReference<qvLobbyConnection> connection) override;
  void onDisconnect(qvReference<qvLobbyConnection> connection) override;

  void setEventHandler(qvLobbyEventHandler* handler) { m_eventHandler = handler; }
  qvLobbyEventHandler* getEventHandler() const { return m_eventHandler; }
  bool connect(const qvSocketAddress& server, const qvLobbyLoginInfo* login, uint8_t sendFlag);
  void disconnect();
  void pump();
  uint32_t getStatus() const;
  bool isConnected() const;
  qvRemoteTaskManager* getTaskManager() const { return m_taskManager; }
  const qvLobbyLoginInfo& getLoginInfo() const { return m_loginInfo; }
  uint32_t getLastRefusalCode() const { return m_lastRefusalCode; }
  bool isLoggedIn() const { return m_loggedIn; }
  // The service objects, made on first use while logged in (status 2), null otherwise; they live
  // until the next teardown or the next task manager.
  qvLiveGroupsService* getLiveGroupsService();
  qvContentStreaming* getContentStreaming();
  qvService4* getService4();
  qvService12* getService12();
  qvService23* getService23();
  qvService27* getService27();
  qvService52* getService52();
  qvService6* getService6();
  qvService8* getService8();
  qvAccountLinkingService* getAccountLinkingService();
  qvService68* getService68();
  qvService86* getService86();
  qvUserGroupService* getUserGroupService();
  // Made anew when asked for with the other filtering.
  qvDataRecordService* getDataRecordService(bool filtering);
  // The object of the context name (cut to 15 characters; null is the empty name).
  qvUserStorageService* getUserStorageService(const char* contextName);
  // The object of the name (cut to 15 characters; null is the empty name).
  qvMatchmakingService* getMatchmakingService(const char* name);
  qvService95* getService95(const char* contextName);
  qvMarketplaceService* getMarketplaceService(const char* contextName);
  qvCommerceService* getCommerceService(const char* contextName);
  qvTeamsService* getTeamsService(const char* contextName);
  qvMessagingService* getMessagingService(const char* contextName);
  qvMarketingCommsService* getMarketingCommsService(const char* contextName);
  // The handler of a push type (null removes it); not owned, and forgotten at every teardown.
  // False past QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS types.
  bool setCustomPushHandler(uint32_t pushType, qvCustomPushHandler* handler);
  // Push notifications: late results go to the task manager, the disabled-record list to its
  // service, a type with a handler of its own to it, the rest through their readers to the
  // registered event handler.
  void dispatchPush(const qvReference<qvByteBuffer>& buffer);
  // Seconds, as the last keep-alive push set it.
  uint32_t getKeepAliveInterval() const { return m_keepAliveInterval; }

 private:
  void applySendLimits();
  void teardown();
  void destroyServices();

  qvRemoteTaskManager* m_taskManager = nullptr;
  qvLiveGroupsService* m_liveGroups = nullptr;
  qvContentStreaming* m_contentStreaming = nullptr;
  qvService4* m_service4 = nullptr;
  qvService12* m_service12 = nullptr;
  qvService23* m_service23 = nullptr;
  qvService27* m_service27 = nullptr;
  qvService52* m_service52 = nullptr;
  qvService6* m_service6 = nullptr;
  qvService8* m_service8 = nullptr;
  qvAccountLinkingService* m_accountLinking = nullptr;
  qvService68* m_service68 = nullptr;
  qvService86* m_service86 = nullptr;
  qvUserGroupService* m_userGroups = nullptr;
  qvDataRecordService* m_dataRecords = nullptr;
  qvUserStorageService* m_userStorage[QV_LOBBY_MAX_STORAGE_CONTEXTS] = {};
  qvMatchmakingService* m_matchmaking[QV_LOBBY_MAX_MATCHMAKING_NAMES] = {};
  qvService95* m_service95[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  qvMarketplaceService* m_marketplace[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  qvCommerceService* m_commerce[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  qvTeamsService* m_teams[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  qvMessagingService* m_messaging[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  qvMarketingCommsService* m_marketingComms[QV_LOBBY_MAX_SERVICE_CONTEXTS] = {};
  struct CustomPushHandler {
    uint32_t pushType;
    qvCustomPushHandler* handler;
  };
  CustomPushHandler m_customPush[QV_LOBBY_MAX_CUSTOM_PUSH_HANDLERS] = {};
  uint32_t m_customPushCount = 0;
  qvLobbyEventHandler* m_eventHandler = nullptr;
  qvReference<qvLobbyConnection> m_connection;
  bool m_loggedIn = false;
  qvLobbyLoginInfo m_loginInfo = {};
  uint8_t m_sendFlag = 0;
  uint32_t m_lastRefusalCode = 0;
  bool m_rateLimitQueued = false;
  bool m_limiterEnabled = false;
  uint32_t m_rate = 100;
  uint32_t m_maximum = 10000;
  uint32_t m_keepAliveInterval = 30;
};

// The middleware carries no error texts.
const char* qvLobbyErrorText(uint32_t code);

struct qvAuthServerNames {
  char names[3][QV_AUTH_SERVER_NAME_SIZE];
  void clear();
  void setAll(const char* name);
  // Null (reported) outside 0 to 2.
  const char* get(uint32_t index) const;
};
