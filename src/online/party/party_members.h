#pragma once
// What the lobby party tells about one member, by player id.

#include <cstdint>

// Not built yet: the value the lobby party keeps for a joined member (0 when none).
int Party_GetMemberFlagForXuid(uint64_t xuid);
// Not built yet: whether the member with that id hosts the party.
bool Party_IsHostXuid(uint64_t xuid);
