#include "game/g_client.h"

// Not built yet: the talk mask and the auto-mantle switch are not kept.
void G_SetClientTalkMask(int, uint32_t) {}
void G_SetClientAutoMantle(int, bool) {}
void G_AttachConstStringHooks() {}
