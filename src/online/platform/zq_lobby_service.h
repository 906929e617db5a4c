#pragma once
// The services of the middleware's lobby connection, each null while the connection is down.

class qvTeamsService;

// Not built yet: the teams service (null: the lobby connection never comes up).
qvTeamsService* zqLobbyService_GetTeamsService();
// Tests: the service the stand-in answers (null for none).
void zqLobbyService_SetTeamsServiceForTest(qvTeamsService* service);
