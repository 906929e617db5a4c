#pragma once
// The map's entity text read block by block into spawn variables: the reading cursor over the
// map's main and second entity strings, one block's parse, and key lookup. Keys are canonical
// string ids: a key token is either the decimal id, or any non-numeric word followed by the
// key's name.

#include <cstdint>

#include "game/g_records.h"

constexpr int SPAWN_TOKEN_SIZE = 1024;

struct SpawnCursor {
  const char* pos;      // null at the end
  const char* lastPos;  // after the last token read
  const char* second;   // the second entity string, or null
  bool secondInUse;
};

// Both strings may be null; the level start takes the collision map's.
void G_SetSpawnStrings(const char* main, const char* second);
void G_ResetSpawnCursor();
const SpawnCursor* G_GetSpawnCursor();
int G_ParseSpawnKeyValues(SpawnKeyValues* sv);
int G_SpawnVarLookup(const SpawnKeyValues* sv, uint32_t key, const char* defaultText, const char** out);
