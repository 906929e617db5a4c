#pragma once
// The game's one lobby service, through which every service call is made, and the accessors
// of the service objects it makes.

#include <cstdint>

class qvLobbyService;
class qvLobbyEventHandler;
class qvTeamsService;
class qvService12;
class qvService23;
class qvService27;
class qvService52;
class qvService4;
class qvContentStreaming;
class qvUserStorageService;
class qvService6;
class qvService8;
class qvService68;
class qvService86;
class qvService95;
class qvAccountLinkingService;
class qvDataRecordService;
class qvMatchmakingService;
class qvMarketplaceService;
class qvCommerceService;
class qvLiveGroupsService;
class qvMessagingService;
class qvMarketingCommsService;
class qvUserGroupService;

constexpr int ZQ_LOBBY_HANDLER_CONTROLLERS = 4;

// The singleton, made on the first call (null when that fails); the controller of the first
// call (0 to 3) chooses the registered event handler, any other registers none.
qvLobbyService* zqLobbyService_Get(int controller);
qvLobbyService* zqLobbyService_Peek();
// The per-frame pump; drops the connection state to 0 when the service is not connected.
void zqLobbyService_Frame(int controller);
void zqLobbyService_Destroy();
bool zqLobbyService_GetUserId(int controller, uint64_t* out);

// The controller's lobby service while it is logged in, else null (the client's blocking checks).
qvLobbyService* qvLobby_GetService(int controller);
// Tests: a lobby service taken as the singleton (not owned; null gives it back).
void zqLobbyService_SetForTest(qvLobbyService* service);

// Service objects; "connected only" ones are null unless the lobby service's status is 2.
qvContentStreaming* zqLobbyService_GetContentStreamingService(int controller);
qvService23* zqLobbyService_GetCountersService(int controller);
qvService27* zqLobbyService_GetLocationService(int controller);
qvService4* zqLobbyService_GetLeaderboardQueryService(int controller);
qvUserStorageService* zqLobbyService_GetUserStorageService(int controller, const char* contextName);
qvService52* zqLobbyService_GetService52(int controller);
// Connected only: the content listing (28), messaging (29, the empty name), marketing (104, the
// empty name).
qvLiveGroupsService* zqLobbyService_GetContentListingService(int controller);
qvMessagingService* zqLobbyService_GetMessagingService(int controller);
qvMarketingCommsService* zqLobbyService_GetMarketingService(int controller);
// The leaderboard reads over user groups (65).
qvUserGroupService* zqLobbyService_GetLeaderboardService(int controller);
qvService12* zqLobbyService_GetService12(int controller);
qvService6* zqLobbyService_GetService6(int controller);
qvService8* zqLobbyService_GetService8(int controller);
qvService68* zqLobbyService_GetService68(int controller);
qvService86* zqLobbyService_GetService86(int controller);
qvService95* zqLobbyService_GetService95(int controller);
qvAccountLinkingService* zqLobbyService_GetAccountLinkingService(int controller);
// Takes the lobby service itself; asks with filtering on.
qvDataRecordService* zqLobbyService_GetDataRecordService(qvLobbyService* service);
qvMatchmakingService* zqLobbyService_GetMatchmakingService(int controller);
// Both under the title and platform name, "zq_titlePlatform" (default "q7mp_steam").
qvMarketplaceService* zqLobbyService_GetMarketplaceService(int controller);
qvCommerceService* zqLobbyService_GetCommerceService(int controller);
void zqLobbyService_RegisterSettings();

// The teams service (3) under the empty name; null while the lobby is not connected.
qvTeamsService* zqLobbyService_GetTeamsService(int controller);
// Tests: a teams service answered in place of the lobby's (null: the lobby's again).
void zqLobbyService_SetTeamsServiceForTest(qvTeamsService* service);
void zqLobbyService_SetUserStorageServiceForTest(qvUserStorageService* service);
