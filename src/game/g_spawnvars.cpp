/*
 * Reads entity text one brace block at a time into a key and value table. G_SetSpawnStrings only
 * stores the two texts, so G_ResetSpawnCursor must run after it to start reading from them. Each
 * G_ParseSpawnKeyValues call then consumes the next block and moves the shared cursor on, and
 * G_SpawnVarLookup searches the block that was filled.
 */
#include "game/g_spawnvars.h"

#include <cstdlib>
#include <cstring>

#include "collision/cm_load.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "script/scr_canonical.h"
#include "script/scr_stringlist.h"

namespace {

struct SpawnStrings {
  const char* main;
  const char* second;
};
SpawnStrings s_strings;
SpawnCursor s_cursor;  // kept beside the level, not cleared with it

// The next token into out; false when both strings are exhausted.
bool G_ReadSpawnToken(char* out) {
  // A null position after a parse means the current text has run out. The loop then switches to
  // the second text once and tries again, and secondInUse stops it from starting that text over.
  for (;;) {
    if (s_cursor.pos) {
      const char* token = Com_ParseToken(&s_cursor.pos);
      if (s_cursor.pos) {
        std::strncpy(out, token, SPAWN_TOKEN_SIZE - 1);
        // strncpy adds no terminator when the token fills the space, so longer tokens are cut to
        // 1023 characters here.
        out[SPAWN_TOKEN_SIZE - 1] = '\0';
        s_cursor.lastPos = s_cursor.pos;
        return true;
      }
    }
    if (s_cursor.secondInUse || !s_cursor.second) return false;
    s_cursor.secondInUse = true;
    s_cursor.pos = s_cursor.second;
  }
}

void G_ReadSpawnTokenOrFail(char* out) {
  if (!G_ReadSpawnToken(out)) {
    Com_EndParseSession();
    Com_Error(ERR_DROP, "G_ParseSpawnVars: EOF without closing brace");
  }
}

[[noreturn]] void G_SpawnVarsError(const char* text) {
  Com_EndParseSession();
  Com_Error(ERR_DROP, "%s", text);
  __builtin_unreachable();
}

}  // namespace

void G_SetSpawnStrings(const char* main, const char* second) {
  s_strings.main = main;
  s_strings.second = second;
}

void G_ResetSpawnCursor() {
  s_cursor.pos = s_strings.main;
  s_cursor.lastPos = s_strings.main;
  s_cursor.second = s_strings.second;
  s_cursor.secondInUse = false;
}

const SpawnCursor* G_GetSpawnCursor() { return &s_cursor; }

int G_ParseSpawnKeyValues(SpawnKeyValues* sv) {
  sv->valid = 0;
  sv->count = 0;
  sv->usedChars = 0;
  char token[SPAWN_TOKEN_SIZE];
  Com_BeginParseSession("G_ParseSpawnVars");
  if (!G_ReadSpawnToken(token)) {
    Com_EndParseSession();
    return 0;
  }
  if (token[0] != '{') {
    Com_EndParseSession();
    Com_Error(ERR_DROP, "G_ParseSpawnVars: found %s when expecting {", token);
  }
  for (;;) {
    G_ReadSpawnTokenOrFail(token);
    if (token[0] == '}') break;
    uint32_t key = static_cast<uint32_t>(std::atoi(token));
    // atoi gives 0 for a word: 714 is itself the key, while a non-numeric word makes the next
    // token the name to look up.
    if (key == 0) {
      G_ReadSpawnTokenOrFail(token);
      key = Scr_GetCanonicalId(token);
    }
    G_ReadSpawnTokenOrFail(token);
    if (token[0] == '}') G_SpawnVarsError("G_ParseSpawnVars: closing brace without data");
    if (sv->count == MAX_SPAWN_VARS) G_SpawnVarsError("G_ParseSpawnVars: MAX_SPAWN_VARS");
    sv->keys[sv->count] = key;
    const int length = static_cast<int>(std::strlen(token));
    // The extra 1 is the terminator, which is stored with each value.
    if (sv->usedChars + length + 1 > MAX_SPAWN_VARS_CHARS) {
      G_SpawnVarsError("G_AddSpawnVarToken: MAX_SPAWN_VARS");
    }
    char* dest = sv->buffer + sv->usedChars;
    std::memcpy(dest, token, static_cast<size_t>(length) + 1);
    sv->values[sv->count] = dest;
    sv->usedChars += length + 1;
    sv->count++;
  }
  Com_EndParseSession();
  sv->valid = 1;
  return 1;
}

// The scan runs in reading order, so the first of two equal keys wins.
int G_SpawnVarLookup(const SpawnKeyValues* sv, uint32_t key, const char* defaultText, const char** out) {
  for (int i = 0; i < sv->count; i++) {
    if (sv->keys[i] == key) {
      *out = sv->values[i];
      return 1;
    }
  }
  *out = defaultText;
  return 0;
}

