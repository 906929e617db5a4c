#include "script/scr_stringlist_text.h"

#include "script/scr_stringlist.h"

// Not built yet: a scan of the interim table's current texts.
static uint32_t SL_FindIdOfText(const char* text) {
  if (!text) return 0;
  for (uint32_t id = 1;; id++) {
    const char* s = SL_ConvertToString(id);
    if (!s) return 0;
    if (s == text) return id;
  }
}

bool SL_IsScriptStringText(const char* text) { return SL_FindIdOfText(text) != 0; }
uint32_t SL_GetStringIdFromText(const char* text) { return SL_FindIdOfText(text); }
