#pragma once
// Progression read from the player data by name hash: integers at a path of member-name hashes,
// single stats of a section; and the answer to the warning about
// player data of a wrong version.

#include <cstdint>

struct DDLContext;

// The integer at a path of member-name hashes (x31, as the definitions store them) below the
// section's root; a path that does not resolve is the drop error "Error getting persistent
// data: see console\n", a leaf of a type above int the drop error naming the type.
int LiveStorage_GetIntByHashPath(const uint32_t* hashes, int count, const DDLContext* context, int section);
// Not built yet: the integer of the section of the controller's current stats source, named by
// its hash below the section's root; 0 when the data or the member is not there.
int LiveStorage_GetStatByHash(int controller, uint32_t nameHash, int section);
// Not built yet: the pending warning about player data of a wrong version is answered; with
// refused set the failed stats source's state flags are cleared too.
void LiveStorage_ClearStatsWarning(int controller, bool refused);
