/*
 * Answers whether the player is in an online party through an installed callback, which system
 * link bypasses.
 */
#include "online/platform/live_party.h"

#include "online/platform/live_main.h"

namespace {
bool (*s_inOnlineParty)() = nullptr;
}  // namespace

bool Live_IsInOnlineParty() { return !Live_IsSystemLink() && s_inOnlineParty && s_inOnlineParty(); }
void Live_SetOnlinePartyCheck(bool (*inOnlineParty)()) { s_inOnlineParty = inOnlineParty; }
