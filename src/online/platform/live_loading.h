#pragma once
// Where the local client stands towards a game server, as the UI and the online layer ask it.

// False while this machine runs the game server or the client is disconnected; otherwise true
// while an old menu shows or the client is not yet active.
bool Live_IsConnectingToServer();
// The UI's name of the same question.
bool Live_InLoadingScreen();
// This machine runs the game server, or the local client is not connected to any.
bool Live_IsHostOrDisconnected(int controller);
// Hosting the lobby before its match: false while this machine runs the game server.
bool Live_IsLobbyHostingPreMatch();
