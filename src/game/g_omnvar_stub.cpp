#include "game/g_omnvar.h"

#include "net/omnvar.h"

namespace {
constexpr int G_OMNVAR_CLIENTS = 18;
OmnvarSlot s_globalOmnvars[OMNVAR_MAX_COUNT];
OmnvarSlot s_clientOmnvars[G_OMNVAR_CLIENTS][OMNVAR_MAX_COUNT];
}  // namespace

// Not built yet: blocks of their own, kept as the game leaves them.
OmnvarSlot* G_GetGlobalOmnvars() { return s_globalOmnvars; }

OmnvarSlot* G_GetClientOmnvars(int clientNum) {
  return clientNum >= 0 && clientNum < G_OMNVAR_CLIENTS ? s_clientOmnvars[clientNum] : nullptr;
}
