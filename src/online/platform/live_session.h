#pragma once
// The online session and its members as the server reads them.

#include <cstdint>

struct SessionData;

// Not built yet: the session of the running game (none yet).
SessionData* Live_GetActiveSession();
// Not built yet: whether a game session is active.
bool Live_IsGameSessionActive();
// Not built yet: member queries of a session.
bool Session_IsMemberRegistered(const SessionData* session, int slot);
uint32_t Session_GetMemberTalkerMask(const SessionData* session, int slot);
int Session_GetHostMemberIndex(const SessionData* session);
