#include "online/platform/live_session.h"

// Not built yet: there is no session, so no member is registered and slot 0 hosts.
SessionData* Live_GetActiveSession() { return nullptr; }
bool Live_IsGameSessionActive() { return false; }
bool Session_IsMemberRegistered(const SessionData*, int) { return false; }
uint32_t Session_GetMemberTalkerMask(const SessionData*, int) { return 0; }
int Session_GetHostMemberIndex(const SessionData*) { return 0; }
int Session_GetTotalSlots(const SessionData*) { return 0; }
int Session_FindMemberByXuid(const SessionData*, uint64_t) { return -1; }
uint64_t Session_GetMemberXuid(const SessionData*, int) { return 0; }
uint32_t Session_GetLocalMembersBits(const SessionData*) { return 0; }
void Session_RemoveMember(SessionData*, int) {}
void Session_AddMember(SessionData*, uint64_t, bool, int, const uint32_t*, const NetAdr&) {}
