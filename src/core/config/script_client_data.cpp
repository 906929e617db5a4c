/*
 * Builds one ordered list of variables that server and client must agree on: first the registered
 * ones that carry a server or client script flag, then one for each table row. The position in the
 * list gives the network index, and the checksum covers the name hashes in that order.
 * Initialisation also takes the server variables' values as interned texts, which shutdown
 * releases. Once the lists are handed to the network constant strings, a network index is looked
 * up there, not in the local list.
 */
#include "core/config/script_client_data.h"

#include <zlib.h>

#include <cfloat>
#include <climits>
#include <cstdlib>

#include "bgame/bg_settings.h"
#include "core/config/dvar.h"
#include "core/memory/com_intern.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "net/net_const_strings.h"

struct ScriptClientDataGlobals {
  Dvar* list[NCS_DVAR_MAX_COUNT];
  int count;
  bool initialised;
  const char* serverValues[SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX];
  int serverValueCount;
  uint32_t checksum;
  // The lists handed to the network constant strings, kept as long as they may read them.
  const void* zelinfoEntries[SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX];
  const void* valueEntries[SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX];
  const void* networkEntries[NCS_DVAR_MAX_COUNT];
  NetConstStringList lists[3];
};

static ScriptClientDataGlobals s_scd;

[[noreturn]] static void ScriptClientData_TooMany() {
  Sys_Error(
      "\x1f"
      "ScriptClientData: too many script client data variables, increase "
      "NCS_DVAR_MAX_COUNT");
}

static void ScriptClientData_Append(Dvar* dvar) {
  if (s_scd.count >= NCS_DVAR_MAX_COUNT) {
    ScriptClientData_TooMany();
  }
  s_scd.list[s_scd.count++] = dvar;
}

static void ScriptClientData_CollectRegistered(Dvar* dvar, void*) {
  if (dvar->flags & (DVAR_SYSTEMINFO | DVAR_CLIENT_SCRIPT)) {
    ScriptClientData_Append(dvar);
  }
}

// An empty cell means no limit, while "0" is a real bound of 0. The default lower limit is
// -FLT_MAX because FLT_MIN is the smallest positive normal float.
static float ScriptClientData_FloatBound(const char* text, float missing) {
  return text[0] ? strtof(text, nullptr) : missing;
}

static int ScriptClientData_IntBound(const char* text, int missing) {
  return text[0] ? atoi(text) : missing;
}

static Dvar* ScriptClientData_RegisterRow(const StringTable* table, int row, const char* name,
                                          uint32_t flags) {
  const char* type = StringTable_GetColumnValueForRow(table, row, 2);
  const char* value = StringTable_GetColumnValueForRow(table, row, 4);
  const char* min = StringTable_GetColumnValueForRow(table, row, 5);
  const char* max = StringTable_GetColumnValueForRow(table, row, 6);
  uint32_t hash = Dvar_HashName(name);
  // Only the first letter counts, so "int" and "i" are the same type; an empty cell falls to the
  // error.
  switch (type[0]) {
    case 'b':
      // The value is read as a number: "1" gives true, but the word "true" gives 0 and so false.
      return Dvar_RegisterBool(hash, "", atoi(value) != 0, flags);
    case 'f':
      return Dvar_RegisterFloat(hash, "", strtof(value, nullptr),
                                ScriptClientData_FloatBound(min, -FLT_MAX),
                                ScriptClientData_FloatBound(max, FLT_MAX), flags);
    case 'i':
      return Dvar_RegisterInt(hash, "", atoi(value), ScriptClientData_IntBound(min, INT_MIN),
                              ScriptClientData_IntBound(max, INT_MAX), flags);
    case 's':
      return Dvar_RegisterString(hash, "", value, flags);
    default:
      Sys_Error(
          "\x1f"
          "ScriptClientData: unknown type: '%s' for '%s'. See documentation in config "
          "file.",
          type, name);
  }
}

void ScriptClientData_LoadTable(const StringTable* table) {
  int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; row++) {
    const char* name = StringTable_GetColumnValueForRow(table, row, 1);
    if (!Dvar_IsValidName(name)) {
      Sys_Error(
          "\x1f"
          "ScriptClientData: invalid name '%s' at index %i",
          name, row);
    }
    // This also catches a name listed twice in the table, since the earlier row has registered it
    // by then.
    if (Dvar_FindByHash(Dvar_HashName(name))) {
      Sys_Error(
          "\x1f"
          "ScriptClientData: dvar already exists with name %s'",
          name);
    }
    if (s_scd.count >= NCS_DVAR_MAX_COUNT) {
      ScriptClientData_TooMany();
    }
    const char* domain = StringTable_GetColumnValueForRow(table, row, 0);
    uint32_t flags;
    if (domain[0] == 'c') {
      flags = SCRIPT_CLIENT_DATA_CLIENT_FLAGS;
    } else if (domain[0] == 's') {
      flags = SCRIPT_CLIENT_DATA_SERVER_FLAGS;
    } else {
      Sys_Error(
          "\x1f"
          "ScriptClientData: unknown domain: '%s'. See documentation in config file.",
          domain);
    }
    if (StringTable_GetColumnValueForRow(table, row, 3)[0] == '1') {
      flags |= DVAR_UI_WATCHED;
    }
    ScriptClientData_Append(ScriptClientData_RegisterRow(table, row, name, flags));
  }
}

// A table that no zone holds is no table: its lookup would hand back the default table (whose
// rows are no variables), or end the start where no zone holds a default either.
static const StringTable* ScriptClientData_FindTable() {
  const StringTable* table = nullptr;
  if (!DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, SCRIPT_CLIENT_DATA_TABLE)) {
    StringTable_GetAsset(SCRIPT_CLIENT_DATA_TABLE, &table);
  }
  return table;
}

// Only appends rows; clearing the count and rebuilding the values and checksum is left to
// ScriptClientData_InitFromTable.
void ScriptClientData_Load() { ScriptClientData_LoadTable(ScriptClientData_FindTable()); }

// Only the first SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX server variables have a value text; a
// longer list is refused when it is published.
static void ScriptClientData_BuildServerValues() {
  s_scd.serverValueCount = 0;
  for (int i = 0; i < s_scd.count; i++) {
    if ((s_scd.list[i]->flags & DVAR_SYSTEMINFO) &&
        s_scd.serverValueCount < SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX) {
      // The text is the value at this moment; a later change of the variable does not reach it.
      // The reference is held until shutdown.
      s_scd.serverValues[s_scd.serverValueCount++] =
          Com_InternString(Dvar_GetCurrentText(s_scd.list[i]));
    }
  }
}

static void ScriptClientData_ComputeChecksum() {
  uLong crc = crc32(0, Z_NULL, 0);
  for (int i = 0; i < s_scd.count; i++) {
    char text[16];
    // Eight digits with leading zeros make each entry ten characters: a hash of 0xAB is fed as
    // 0x000000AB. Values, types and flags stay out, so two sides with the same names in the same
    // order match even if their defaults differ.
    int length = I_snprintf(text, sizeof(text), "0x%08X", s_scd.list[i]->hash);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(length));
  }
  s_scd.checksum = static_cast<uint32_t>(crc);
}

void ScriptClientData_InitFromTable(const StringTable* table) {
  if (s_scd.initialised) {
    return;
  }
  s_scd.count = 0;
  BG_RegisterSharedSettings();
  // The walk runs after the shared settings are registered, or it would miss them, and before the
  // table is loaded: the table's flags 0x110 and 0x18C contain 0x10 and 0x8, so its variables
  // would otherwise be listed twice.
  Dvar_ForEach(ScriptClientData_CollectRegistered, nullptr);
  ScriptClientData_LoadTable(table);
  ScriptClientData_BuildServerValues();
  ScriptClientData_ComputeChecksum();
  s_scd.initialised = true;
}

void ScriptClientData_Init() {
  if (s_scd.initialised) {
    return;
  }
  ScriptClientData_InitFromTable(ScriptClientData_FindTable());
}

// The list, its count and the checksum stay, so index lookups by variable still answer afterwards.
void ScriptClientData_Shutdown() {
  if (!s_scd.initialised) {
    return;
  }
  for (int i = 0; i < s_scd.serverValueCount; i++) {
    Com_ReleaseString(s_scd.serverValues[i]);
  }
  s_scd.serverValueCount = 0;
  s_scd.initialised = false;
}

void ScriptClientData_ResetAll() {
  if (!s_scd.initialised) {
    return;
  }
  for (int i = 0; i < s_scd.count; i++) {
    Dvar_SetFromReset(s_scd.list[i], DVAR_SOURCE_INTERNAL);
  }
}

// Indices start at 1, so 0 can stand for a variable that is not listed.
bool ScriptClientData_GetDvarIndex(const Dvar* dvar, int* index) {
  for (int i = 0; i < s_scd.count; i++) {
    if (s_scd.list[i] == dvar) {
      *index = i + 1;
      return true;
    }
  }
  *index = 0;
  return false;
}

bool ScriptClientData_GetByNetIndex(int index, Dvar** dvar) {
  const void* entry = nullptr;
  // Index 1 asks for entry 0 and index 256 for entry 255. The range test comes first because 0
  // would turn into a huge unsigned entry number.
  if (index >= 1 && index <= NCS_DVAR_MAX_COUNT &&
      NetConstStrings_GetString(NCS_CATEGORY_NETWORK_DVAR, static_cast<uint32_t>(index - 1),
                                &entry) &&
      entry) {
    *dvar = static_cast<Dvar*>(const_cast<void*>(entry));
    return true;
  }
  *dvar = nullptr;
  return false;
}

// Entry n of the server variable list and entry n of the value list belong together, as both
// follow the main list and keep only server variables. With server, client, server, positions 0
// and 2 give entries 0 and 1 in both.
bool ScriptClientData_AddNetConstStrings() {
  uint32_t zelinfoCount = 0;
  for (int i = 0; i < s_scd.count; i++) {
    if (s_scd.list[i]->flags & DVAR_SYSTEMINFO) {
      // The 129th server variable fails the call before a list has been added.
      if (zelinfoCount >= SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX) {
        return false;
      }
      s_scd.zelinfoEntries[zelinfoCount++] = s_scd.list[i];
    }
    s_scd.networkEntries[i] = s_scd.list[i];
  }
  for (int i = 0; i < s_scd.serverValueCount; i++) {
    s_scd.valueEntries[i] = s_scd.serverValues[i];
  }
  s_scd.lists[0] = {"ncs_zelinfo_dvar", NCS_CATEGORY_ZELINFO_DVAR, NCS_KIND_RUNTIME, zelinfoCount,
                    s_scd.zelinfoEntries};
  s_scd.lists[1] = {"ncs_zelinfovalue_dvar", NCS_CATEGORY_ZELINFOVALUE_DVAR, NCS_KIND_RUNTIME,
                    static_cast<uint32_t>(s_scd.serverValueCount), s_scd.valueEntries};
  s_scd.lists[2] = {"ncs_network_dvar", NCS_CATEGORY_NETWORK_DVAR, NCS_KIND_RUNTIME,
                    static_cast<uint32_t>(s_scd.count), s_scd.networkEntries};
  for (const NetConstStringList& list : s_scd.lists) {
    if (!NetConstStrings_AddList(&list)) {
      return false;
    }
  }
  return true;
}

// Zero until the first initialisation, and still the last value after a shutdown.
uint32_t ScriptClientData_GetChecksum() { return s_scd.checksum; }
