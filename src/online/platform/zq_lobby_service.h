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
qvService12* zqLobbyService_GetService12(int controller);

// Not built yet: the teams service (null: the lobby connection never comes up).
qvTeamsService* zqLobbyService_GetTeamsService();
// Tests: the service the stand-in answers (null for none).
void zqLobbyService_SetTeamsServiceForTest(qvTeamsService* service);
