/*
 * Keeps one static session record whose member table is written and searched by slot, while
 * registration, talker, host, total and local-bit queries return fixed values.
 * Live_GetActiveSession hands out the record only while it is active, and the functions that use
 * the table accept the null it otherwise returns.
 */
#include "online/platform/live_session.h"

// Not built yet: no session runs unless one is switched on; its members are player ids by
// slot, none registered, and slot 0 hosts.
constexpr int SESSION_STAND_IN_SLOTS = 18;

struct SessionData {
  bool active;
  uint64_t members[SESSION_STAND_IN_SLOTS];
};

static SessionData s_session;

static bool Session_IsSlot(int slot) { return slot >= 0 && slot < SESSION_STAND_IN_SLOTS; }

SessionData* Live_GetActiveSession() { return s_session.active ? &s_session : nullptr; }
bool Live_IsGameSessionActive() { return s_session.active; }
void Live_SetGameSessionActive(bool active) {
  // Switching on or off clears the member table, so ids from an earlier session can't be found in
  // the next.
  s_session = SessionData{};
  s_session.active = active;
}
bool Session_IsMemberRegistered(const SessionData*, int) { return false; }
uint32_t Session_GetMemberTalkerMask(const SessionData*, int) { return 0; }
int Session_GetHostMemberIndex(const SessionData*) { return 0; }
int Session_GetTotalSlots(const SessionData*) { return 0; }
int Session_FindMemberByXuid(const SessionData* session, uint64_t xuid) {
  // Id 0 marks an empty slot, so it is refused here; otherwise it would match the first empty one.
  for (int i = 0; session && xuid && i < SESSION_STAND_IN_SLOTS; i++) {
    if (session->members[i] == xuid) return i;
  }
  return -1;
}
uint64_t Session_GetMemberXuid(const SessionData* session, int slot) {
  return session && Session_IsSlot(slot) ? session->members[slot] : 0;
}
uint32_t Session_GetLocalMembersBits(const SessionData*) { return 0; }
void Session_RemoveMember(SessionData* session, int slot) {
  if (session && Session_IsSlot(slot)) session->members[slot] = 0;
}
void Session_AddMember(SessionData* session, uint64_t xuid, bool, int slot, const uint32_t*, const NetAdr&) {
  if (session && Session_IsSlot(slot)) session->members[slot] = xuid;
}
