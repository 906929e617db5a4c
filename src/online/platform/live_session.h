#pragma once
// The online session and its members as the server reads them.

#include <cstdint>

struct NetAdr;
struct SessionData;

// Not built yet: the session of the running game (none yet).
SessionData* Live_GetActiveSession();
// Not built yet: whether a game session is active, and a switch that starts an empty one or
// ends it (nothing starts one yet).
bool Live_IsGameSessionActive();
void Live_SetGameSessionActive(bool active);
// Not built yet: the game session's game type and mode, its 64-bit id (0 without one) and
// its reset outside online play.
void Session_SetGameType(const char* gameType, int mode);
uint64_t Session_GetGameSessionId();
void Session_Reset();
// Not built yet: member queries of a session.
bool Session_IsMemberRegistered(const SessionData* session, int slot);
uint32_t Session_GetMemberTalkerMask(const SessionData* session, int slot);
int Session_GetHostMemberIndex(const SessionData* session);
// Not built yet: the number of slots of a session.
int Session_GetTotalSlots(const SessionData* session);
// Not built yet: the slot of the member with a player id (-1 when none), the player id of
// a slot (0 when none), the bits of the members on this machine, and a new member.
int Session_FindMemberByXuid(const SessionData* session, uint64_t xuid);
uint64_t Session_GetMemberXuid(const SessionData* session, int slot);
uint32_t Session_GetLocalMembersBits(const SessionData* session);
// Not built yet: removes the member of a slot from the session.
void Session_RemoveMember(SessionData* session, int slot);
void Session_AddMember(SessionData* session, uint64_t xuid, bool isPrivate, int slot, const uint32_t* addressInfo,
                       const NetAdr& address);
