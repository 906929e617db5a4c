#pragma once
// Progression read from the player data by name hash: integers at a path of member-name hashes,
// single stats of a section.

#include <cstdint>

struct DDLContext;

// The integer at a path of member-name hashes (x31, as the definitions store them) below the
// section's root; a path that does not resolve is the drop error "Error getting persistent
// data: see console\n", a leaf of a type above int the drop error naming the type.
int LiveStorage_GetIntByHashPath(const uint32_t* hashes, int count, const DDLContext* context, int section);
// Not built yet: the integer of the section of the controller's current stats source, named by
// its hash below the section's root; 0 when the data or the member is not there.
int LiveStorage_GetStatByHash(int controller, uint32_t nameHash, int section);
