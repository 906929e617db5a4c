#include "game/g_omnvar.h"

#include "net/net_omnvar.h"

namespace {
constexpr int G_OMNVAR_CLIENTS = 18;
PlayerOmnvarSlot s_globalOmnvars[OMNVAR_MAX_COUNT];
PlayerOmnvarSlot s_clientOmnvars[G_OMNVAR_CLIENTS][OMNVAR_MAX_COUNT];
}  // namespace

// Not built yet: blocks of their own, kept as the game leaves them.
PlayerOmnvarSlot* G_GetGlobalOmnvars() { return s_globalOmnvars; }

PlayerOmnvarSlot* G_GetClientOmnvars(int clientNum) {
  return clientNum >= 0 && clientNum < G_OMNVAR_CLIENTS ? s_clientOmnvars[clientNum] : nullptr;
}
