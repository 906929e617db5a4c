#include "server/sv_configstring.h"

#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "script/scr_stringlist.h"
#include "server/server.h"

static bool SV_IsConfigstringIndex(int index) { return index >= 0 && index < SV_MAX_CONFIGSTRINGS; }

// Not built yet: the table is kept in the map state and nothing is sent.
void SV_SetConfigstring(int index, const char* text) {
  if (!SV_IsConfigstringIndex(index)) Com_Error(ERR_DROP, "\x1f" "SV_SetConfigstring: bad index %i", index);
  Scr_SetStringFromText(&g_sv.configstrings[index], text ? text : "");
}

void SV_GetConfigstring(int index, char* buffer, int size) {
  if (!SV_IsConfigstringIndex(index)) Com_Error(ERR_DROP, "\x1f" "SV_GetConfigstring: bad index %i", index);
  const uint32_t id = g_sv.configstrings[index];
  I_strncpy(buffer, id ? SL_ConvertToString(id) : "", size);
}

uint32_t SV_GetConfigstringConst(int index) {
  if (!SV_IsConfigstringIndex(index)) Com_Error(ERR_DROP, "\x1f" "SV_GetConfigstringConst: bad index %i", index);
  const uint32_t id = g_sv.configstrings[index];
  if (!id) return SL_GetString("", 0);
  SL_AddRefToString(id);
  return id;
}

// Not built yet: no client is connected to receive it.
void SV_GameSendServerCommand(int, int, const char*) {}
