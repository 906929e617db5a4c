/*
 * Keeps the table of configstrings as counted string ids and passes changes on to clients. A
 * change is compared with the stored text, stored, and then queued for the slots that are far
 * enough along, while the store function alone changes the table silently. Key and value pairs and
 * the constant strings of one zone are built on top of these two. The table has to be initialised
 * first, since a change to an index without an id is ignored.
 */
#include "server/sv_configstring.h"

#include <cstring>

#include "client/cl_configstrings.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_client.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "server/sv_commands.h"
#include "server/sv_configvalue.h"

constexpr const char* SV_CONST_STRING_ZONE = "common_depot_mp";

static void SV_CheckConfigstringIndex(const char* function, int index) {
  if (index < 0 || index >= SV_MAX_CONFIGSTRINGS) {
    Com_Error(ERR_DROP, "\x1f%s: bad index %i\n", function, index);
  }
}

static uint32_t SV_MakeConfigstringId(int index, const char* text) {
  // From index 1192 on the id stands for the lower-cased text, so a lookup by id there needs the
  // lowercase search too.
  return index >= SV_LOWERCASE_CONFIGSTRINGS ? SL_GetLowercaseString(text, 0, 0) : SL_GetString(text, 0);
}

void SV_InitConfigstrings() {
  if (g_sv.emptyConfigstring) SL_RemoveRefToString(g_sv.emptyConfigstring);
  g_sv.emptyConfigstring = SL_GetString("", 0);
  for (uint32_t& id : g_sv.configstrings) {
    if (id) SL_RemoveRefToString(id);
    id = SL_GetString("", 0);
  }
}

void SV_StoreConfigstring(int index, const char* text) {
  SV_CheckConfigstringIndex("SV_StoreConfigstring", index);
  if (strlen(text) > static_cast<size_t>(SV_MAX_CONFIGSTRING_CHARS)) {
    Com_Error(ERR_DROP, "\x1fmax config string length exceeded for %s", text);
  }
  // The new reference is taken before the old one is released, so a string that is stored again,
  // or a text that points into the old one, stays alive.
  const uint32_t id = SV_MakeConfigstringId(index, text);
  if (g_sv.configstrings[index]) SL_RemoveRefToString(g_sv.configstrings[index]);
  g_sv.configstrings[index] = id;
}

void SV_SetConfigstring(int index, const char* text) {
  SV_CheckConfigstringIndex("SV_SetConfigstring", index);
  const uint32_t old = g_sv.configstrings[index];
  if (!old) return;
  if (!text) text = "";
  // Unchanged text stops here and costs no reliable command.
  if (!strcmp(SL_ConvertToString(old), text)) return;
  SV_StoreConfigstring(index, text);
  // Outside the running game the text is stored but not queued, except during a restart.
  if (g_sv.state != SS_GAME && !g_sv.restarting) return;
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->state >= CS_PRIMED) SV_SendServerCommand(client, 1, "%c %i %s", 'd', index, text);
  }
}

void SV_GetConfigstring(int index, char* buffer, int size) {
  SV_CheckConfigstringIndex("SV_GetConfigstring", index);
  if (size < 1) return;
  const uint32_t id = g_sv.configstrings[index];
  I_strncpy(buffer, id ? SL_ConvertToString(id) : "", size);
}

uint32_t SV_GetConfigstringConst(int index) {
  SV_CheckConfigstringIndex("SV_GetConfigstringConst", index);
  return g_sv.configstrings[index];
}

void SV_SetConfigValueForKey(int first, int count, const char* key, const char* value) {
  SV_CheckConfigstringIndex("SV_SetConfigValueForKey", first);
  SV_CheckConfigstringIndex("SV_SetConfigValueForKey", first + 2 * count - 1);
  if (!g_sv.configstrings[first]) return;
  // This only looks the key up; 0 means no such string exists, so no name slot can hold it and an
  // empty one is needed.
  const uint32_t keyId = first < SV_LOWERCASE_CONFIGSTRINGS ? SL_FindString(key) : SL_FindLowercaseString(key);
  for (int i = 0; i < count; i++) {
    const uint32_t slot = g_sv.configstrings[first + i];
    if (slot == g_sv.emptyConfigstring) {
      SV_SetConfigstring(first + i, key);
    } else if (!keyId || slot != keyId) {
      continue;
    }
    // Names and values lie count apart: with first 11 and count 128, the name at 13 has its value
    // at 141.
    SV_SetConfigstring(first + count + i, value);
    return;
  }
  Com_Error(ERR_DROP, "\x1fSV_SetConfigValueForKey: overflow");
}

// The client holds a constant configstring already unless it may be overridden and was.
bool SV_ConfigstringIsDefaultConst(int index) {
  if (!NetConstStrings_IsConfigstringConst(index)) return false;
  if (!NetConstStrings_IsConfigstringOverridable(index)) return true;
  const char* constant = NetConstStrings_GetConfigstringText(index);
  const uint32_t id = g_sv.configstrings[index];
  return constant && id && !strcmp(SL_ConvertToString(id), constant);
}

static void SV_StoreConstConfigstring(int index, const char* text, void*) {
  if (index < 0 || index >= SV_MAX_CONFIGSTRINGS || !text || !text[0]) return;
  const uint32_t id = g_sv.configstrings[index];
  // Text already in place is neither stored nor registered again.
  if (id && !strcmp(SL_ConvertToString(id), text)) return;
  SV_StoreConfigstring(index, text);
  if (index >= SV_CONFIGSTRING_MODELS && index <= SV_CONFIGSTRING_MODELS_END) {
    CL_RegisterConfigstringModel(text);
  } else if (index >= SV_CONFIGSTRING_EFFECTS && index <= SV_CONFIGSTRING_EFFECTS_END) {
    CL_RegisterConfigstringEffect(text);
  }
}

void SV_InitConstStringConfigstrings() {
  NetConstStrings_ForEachConfigstringInZone(SV_CONST_STRING_ZONE, SV_StoreConstConfigstring, nullptr);
  G_AttachConstStringHooks();
}
