#include "script/scr_canonical.h"

#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "script/scr_memory.h"

struct ScriptCanonicalName {
  uint32_t slots[SCR_CANONICAL_SLOTS];  // 0 empty, else the text's offset + 1
  char text[SCR_CANONICAL_TEXT_SIZE];
};
static_assert(sizeof(ScriptCanonicalName) == SCR_CANONICAL_BUFFER_SIZE);

static struct {
  ScriptCanonicalName* names;
  uint32_t used;
} s_scrCanonical;

void Scr_AllocCanonicalNames() {
  if (s_scrCanonical.names) return;
  Scr_AllocUserHunks();
  s_scrCanonical.names =
      static_cast<ScriptCanonicalName*>(Hunk_UserAlloc(Scr_GetCanonicalHunk(), sizeof(ScriptCanonicalName), 4));
  memset(s_scrCanonical.names->slots, 0, sizeof(s_scrCanonical.names->slots));
  s_scrCanonical.used = 0;
}

void Scr_FreeCanonicalNames() {
  s_scrCanonical.names = nullptr;
  s_scrCanonical.used = 0;
  if (Scr_GetCanonicalHunk()) Hunk_UserReset(Scr_GetCanonicalHunk());
}

uint32_t Scr_GetCanonicalId(const char* text) {
  Scr_AllocCanonicalNames();
  ScriptCanonicalName* names = s_scrCanonical.names;
  uint32_t h = 0;
  for (const char* c = text; *c; c++) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  const uint32_t first = h % (SCR_CANONICAL_SLOTS - 1) + 1;
  uint32_t slot = first;
  while (names->slots[slot]) {
    if (strcmp(names->text + names->slots[slot] - 1, text) == 0) return slot + SCR_FIRST_CANONICAL_ID - 1;
    slot = slot % (SCR_CANONICAL_SLOTS - 1) + 1;
    if (slot == first) Sys_Error("MAX_CANONICAL_STRING exceeded");
  }
  const size_t size = strlen(text) + 1;
  if (size > SCR_CANONICAL_TEXT_SIZE - s_scrCanonical.used) Sys_Error("CANONICAL_STRING_BUFFER_SIZE exceeded");
  names->slots[slot] = s_scrCanonical.used + 1;
  memcpy(names->text + s_scrCanonical.used, text, size);
  s_scrCanonical.used += static_cast<uint32_t>(size);
  return slot + SCR_FIRST_CANONICAL_ID - 1;
}

const char* Scr_GetCanonicalText(uint32_t id) {
  if (!s_scrCanonical.names || id < SCR_FIRST_CANONICAL_ID || id >= SCR_FIRST_CANONICAL_ID + SCR_CANONICAL_SLOTS - 1) {
    return nullptr;
  }
  const uint32_t slot = id - SCR_FIRST_CANONICAL_ID + 1;
  const uint32_t at = s_scrCanonical.names->slots[slot];
  return at ? s_scrCanonical.names->text + at - 1 : nullptr;
}
